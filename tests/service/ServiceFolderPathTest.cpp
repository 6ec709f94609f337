/*
 * Runs FolderOfRegisteredPath over table rows and UnquotedPath over three texts. From a registered
 * executable path, FolderOfRegisteredPath must yield the folder without the file name, without one
 * enclosing pair of quotes and without any trailing backslash.
 */
#include <gtest/gtest.h>

#include "service/ServiceFolderPath.h"

namespace {

struct PathCase {
    const char* registered;
    const char* folder;
};

class ServiceFolderPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ServiceFolderPathTest, IsTheExecutablesFolderWithoutTrailingBackslash) {
    EXPECT_EQ(FolderOfRegisteredPath(GetParam().registered), GetParam().folder) << GetParam().registered;
}

// In the last row the quotes enclose only part of the text, so they are kept. Cutting before the
// file name then leaves a quote in front of C:\Svc.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceFolderPathTest,
    ::testing::Values(PathCase{"C:\\Svc\\Harvelo.exe", "C:\\Svc"},
                      PathCase{"\"C:\\Program Files\\Velmora\\Harvelo.exe\"", "C:\\Program Files\\Velmora"},
                      PathCase{"C:\\Harvelo.exe", "C:"}, PathCase{"\"C:\\Harvelo.exe\"", "C:"},
                      PathCase{"C:\\Svc\\\\Harvelo.exe", "C:\\Svc"}, PathCase{"Harvelo.exe", ""},
                      PathCase{"", ""},
                      // Only one pair of enclosing quotes is the installer's; anything else is taken as it is.
                      PathCase{"\"C:\\Svc\\Harvelo.exe", "\"C:\\Svc"},
                      PathCase{"\"C:\\Svc\\Harvelo.exe\" /x", "\"C:\\Svc"}));

TEST(UnquotedPathTest, RemovesOneEnclosingPair) {
    EXPECT_EQ(UnquotedPath("\"C:\\a b\\Harvelo.exe\""), "C:\\a b\\Harvelo.exe");
    EXPECT_EQ(UnquotedPath("C:\\Svc\\Harvelo.exe"), "C:\\Svc\\Harvelo.exe");
    // A single quote is not an enclosing pair, so it comes back unchanged.
    EXPECT_EQ(UnquotedPath("\""), "\"");
}

}  // namespace
