/*
 * Tests the rebuild of the password overrides from the files under the Passwords folder: which
 * file names give a serial, which contents are taken, how deep the folders are walked, which files
 * are skipped, and the report DispPasswords.txt. Each test lays out files through the fixture,
 * calls UpdateDispPasswords through Rebuild, and reads the result through Overrides, which turns
 * each entry into "serial=password" text, or reads the report back as bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Handle.h"
#include "service/Harvelo.h"
#include "ServiceFolderFixture.h"

namespace {

class DispPasswordsTest : public ServiceFolderFixture {
protected:
    // "serial=password" for each override, the password as its 8 characters.
    std::vector<std::string> Overrides() {
        std::vector<std::string> list;
        for (const auto& entry : service_.DispPasswords) {
            // Always 8 characters, past any zero byte, so the padding of a short password shows:
            // "secret" reads as "secret" and two blanks.
            list.push_back(std::to_string(entry->Serial) + "=" + std::string(entry->Password, 8));
            EXPECT_EQ(entry->Password[8], '\0');
        }
        return list;
    }

    void Rebuild() { service_.UpdateDispPasswords(); }
};

struct NameCase {
    const char* name;
    std::uint32_t serial;  // 0: ignored
};

class PasswordFileNameCaseTest : public DispPasswordsTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PasswordFileNameCaseTest, TheNameGivesTheSerial) {
    File(std::string("Passwords\\") + GetParam().name, "secret");
    Rebuild();
    if (GetParam().serial == 0) {
        EXPECT_TRUE(Overrides().empty()) << GetParam().name;
    } else {
        EXPECT_EQ(Overrides(), std::vector<std::string>{std::to_string(GetParam().serial) + "=secret  "})
            << GetParam().name;
    }
}

// The serial comes from the name's leading digits, which must number 5 to 7 and not all be zero:
// "0012345.psw" gives 12345 and "00001.psw" gives 1, while "1234.psw", "12345678.psw" and a name
// starting with a letter are dropped. Whatever follows the digits, even "_psw" or ".old", does not
// matter.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordFileNameCaseTest,
                         ::testing::Values(NameCase{"12345.psw", 12345}, NameCase{"12345.PSW", 12345},
                                           NameCase{"12345.psw.old", 12345}, NameCase{"12345_psw", 12345},
                                           NameCase{"0012345.psw", 12345}, NameCase{"1234567.psw", 1234567},
                                           NameCase{"00001.psw", 1}, NameCase{"1234.psw", 0},
                                           NameCase{"12345678.psw", 0}, NameCase{"abc12345.psw", 0},
                                           NameCase{"00000.psw", 0}));

struct ContentCase {
    const char* what;
    std::string content;
    bool taken;
    std::string password;  // the 8 characters before the zero byte
};

class PasswordContentCaseTest : public DispPasswordsTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(PasswordContentCaseTest, OneToEightBytesTakenAsTheyStand) {
    File("Passwords\\12345.psw", GetParam().content);
    Rebuild();
    if (!GetParam().taken) {
        EXPECT_TRUE(Overrides().empty()) << GetParam().what;
    } else {
        EXPECT_EQ(Overrides(), std::vector<std::string>{"12345=" + GetParam().password}) << GetParam().what;
    }
}

// Only files of 1 to 8 bytes are taken. Bytes are kept as they stand up to the first zero byte,
// and the rest is filled with blanks: "ab\0cd" gives "ab" and six blanks. With a zero first byte,
// all eight stay zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordContentCaseTest,
    ::testing::Values(ContentCase{"0 bytes", "", false, ""}, ContentCase{"9 bytes", "123456789", false, ""},
                      ContentCase{"8 bytes", "12345678", true, "12345678"},
                      ContentCase{"1 byte", "x", true, "x       "},
                      ContentCase{"CR LF kept", "abc\r\n", true, "abc\r\n   "},
                      ContentCase{"blanks and tabs kept", " a\tb ", true, " a\tb    "},
                      ContentCase{"up to the zero byte", std::string("ab\0cd", 5), true, "ab      "},
                      ContentCase{"first byte zero", std::string("\0abc", 4), true, std::string(8, '\0')}));

TEST_F(DispPasswordsTest, TwoFilesForOneSerialTheOneMetFirstWins) {
    File("Passwords\\12345.psw", "top");
    File("Passwords\\sub\\0012345.psw", "sub");
    // The outcome follows the order in which the folder is listed, as the fixture's FirstFound
    // reports it, so either file may win.
    const std::string first = FirstFound("Passwords", "12345.psw", "sub");
    Rebuild();
    EXPECT_EQ(Overrides(), std::vector<std::string>{first == "sub" ? "12345=sub     " : "12345=top     "});
}

TEST_F(DispPasswordsTest, DotFoldersAreSkippedAndTheScanGoesSixLevelsDown) {
    File("Passwords\\.git\\11111.psw", "a");
    File("Passwords\\..x\\22222.psw", "b");
    // A file five folders below Passwords is read, and the one six below, on the next line, is
    // not.
    File("Passwords\\1\\2\\3\\4\\5\\33333.psw", "c");
    File("Passwords\\1\\2\\3\\4\\5\\6\\44444.psw", "d");
    File("Passwords\\hidden\\55555.psw", "e");
    // The hidden and system attributes do not stop the scan, so 55555 is listed. Only the folders
    // whose names begin with a dot are skipped.
    ASSERT_TRUE(::SetFileAttributesA((root_ / "Passwords\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(::SetFileAttributesA((root_ / "Passwords\\hidden\\55555.psw").c_str(), FILE_ATTRIBUTE_HIDDEN));
    Rebuild();
    EXPECT_EQ(Overrides(), (std::vector<std::string>{"33333=c       ", "55555=e       "}));
}

TEST_F(DispPasswordsTest, AFileHeldWithoutSharingIsIgnoredOneSharedForReadingIsNot) {
    File("Passwords\\11111.psw", "locked");
    File("Passwords\\22222.psw", "written");
    // With no sharing, the rebuild cannot open 11111 and leaves it out. 22222 is held for writing
    // but shares reading, so it is read.
    platform::KernelHandle exclusive(::CreateFileA((root_ / "Passwords\\11111.psw").c_str(), GENERIC_READ, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    platform::KernelHandle writer(::CreateFileA((root_ / "Passwords\\22222.psw").c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(exclusive);
    ASSERT_TRUE(writer);
    Rebuild();
    EXPECT_EQ(Overrides(), std::vector<std::string>{"22222=written "});
}

TEST_F(DispPasswordsTest, TheListIsSortedAndTheReportHoldsTheSerialsOnly) {
    File("Passwords\\1234567.psw", "p1");
    File("Passwords\\sub\\12345.psw", "p2");
    File("Passwords\\54321.psw", "p3");
    Rebuild();
    // The list is ordered by value, not by text or folder: 1234567 from the top comes after 12345
    // from a subfolder. The report gives the count, then each serial padded to seven digits, each
    // line ending in CR LF.
    EXPECT_EQ(Overrides(), (std::vector<std::string>{"12345=p2      ", "54321=p3      ", "1234567=p1      "}));
    EXPECT_EQ(Read("DispPasswords.txt"), "Dev count: 3\r\n0012345\r\n0054321\r\n1234567\r\n");
    EXPECT_NE(::GetFileAttributesA((root_ / "DispPasswords.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    // The second rebuild has to replace the report although it is read-only, and the list is built
    // anew, not merged.
    ASSERT_TRUE(::DeleteFileA((root_ / "Passwords\\54321.psw").c_str()));
    Rebuild();
    EXPECT_EQ(Overrides(), (std::vector<std::string>{"12345=p2      ", "1234567=p1      "}))
        << "a removed file is gone after the next rebuild";
    EXPECT_EQ(Read("DispPasswords.txt"), "Dev count: 2\r\n0012345\r\n1234567\r\n");
    EXPECT_NE(::GetFileAttributesA((root_ / "DispPasswords.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(service_.UpdatingPasswords);
}

TEST_F(DispPasswordsTest, AMissingFolderIsMadeAndGivesAnEmptyList) {
    // A leftover entry shows that even a missing folder clears the old list.
    service_.DispPasswords.push_back(std::make_unique<TDispPassEntry>());
    Rebuild();
    EXPECT_TRUE(Overrides().empty());
    EXPECT_TRUE(Exists("Passwords"));
    EXPECT_EQ(Read("DispPasswords.txt"), "Dev count: 0\r\n");
    EXPECT_TRUE(Log().empty()) << "nothing is logged";
}

TEST_F(DispPasswordsTest, TheListIsRebuiltWhenTheReportCannotBeMade) {
    File("Passwords\\12345.psw", "pw");
    // A folder under the report's name makes the report fail, yet the list is still replaced.
    Folder("DispPasswords.txt");
    Rebuild();
    EXPECT_EQ(Overrides(), std::vector<std::string>{"12345=pw      "});
}

TEST_F(DispPasswordsTest, ARebuildAskedForWhileOneRunsChangesNothing) {
    File("Passwords\\12345.psw", "pw");
    service_.UpdatingPasswords = true;  // as the start-up rebuild leaves it while it runs
    // With the flag set, the rebuild returns at once: it builds no list and no report, and the
    // flag stays set.
    Rebuild();
    EXPECT_TRUE(Overrides().empty());
    EXPECT_FALSE(Exists("DispPasswords.txt"));
    EXPECT_TRUE(service_.UpdatingPasswords);
}

}  // namespace
