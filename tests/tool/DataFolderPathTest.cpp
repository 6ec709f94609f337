#include <gtest/gtest.h>

#include <windows.h>

#include "support/TestSupport.h"
#include "tool/DataFolderPath.h"

namespace {

TEST(DataFolderPathTest, DataIsBesideTheExecutable) {
    EXPECT_EQ(DataFolderBelow("C:\\Tools\\"), "C:\\Tools\\Data\\");
    EXPECT_EQ(DataFolderBelow("D:\\"), "D:\\Data\\");
    EXPECT_EQ(DataFolderBelow("\\\\server\\share\\tool\\"), "\\\\server\\share\\tool\\Data\\");
    EXPECT_EQ(DataFolderBelow("C:"), "C:\\Data\\");
    // An empty folder gives a rooted \Data\, since only the separator is added.
    EXPECT_EQ(DataFolderBelow(""), "\\Data\\");
}

TEST(DataFolderPathTest, AnExecutableInADrivesRootLooksInThatRoot) {
    EXPECT_EQ(DataFolderPath("C:\\Renumo.exe"), "C:\\Data\\");
}

TEST(DataFolderPathTest, AShortFolderNameIsLookedUpInItsLongForm) {
    testing_support::TempFolder root;
    const std::string longFolder = root / "Folder with a long name";
    ASSERT_TRUE(::CreateDirectoryA(longFolder.c_str(), nullptr));
    char shortForm[MAX_PATH];
    const DWORD length = ::GetShortPathNameA(longFolder.c_str(), shortForm, sizeof shortForm);
    ASSERT_GT(length, 0u);
    // If the volume made no short name, the test would prove nothing, so it stops here.
    ASSERT_NE(std::string(shortForm, length), longFolder) << "no short name to start from";
    EXPECT_EQ(DataFolderPath(std::string(shortForm, length) + "\\Renumo.exe"), longFolder + "\\Data\\");
}

TEST(DataFolderPathTest, AFolderWithoutALongFormIsTakenAsItStands) {
    // This path does not exist, so it has no long form and its short-looking names are kept as
    // given.
    EXPECT_EQ(DataFolderPath("C:\\NOSUCH~1\\TOOLS~1\\Renumo.exe"), "C:\\NOSUCH~1\\TOOLS~1\\Data\\");
}

}  // namespace
