/*
 * Table-driven checks of the matchers the service uses to read its folders and lists, and of the
 * nine-byte password it builds from an override file. Each suite pairs a parameter struct with one
 * TEST_P. The TEST_P calls the matcher and compares the outputs it filled only when a match was
 * expected. The outputs start from values that no case expects ("<unset>", 1), so a matcher that
 * reports a match without writing them fails. The cases fix the pattern rules themselves: lengths,
 * letter case, which separators are allowed and where trailing text may follow.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service/DbfTreeNames.h"
#include "service/DeviceListLine.h"
#include "service/PasswordOverrideFile.h"

namespace {

// ---- Server folder names ----

struct ServerFolderCase {
    const char* name;
    bool matches;
    // address and port are examined only when matches is true; refused cases leave them empty and
    // zero as filler.
    const char* address;
    std::uint16_t port;
};

class ServerFolderNameTest : public ::testing::TestWithParam<ServerFolderCase> {};

// The output variables start as "<unset>" and 1, so a reported match that leaves either one
// untouched shows up as a mismatch. On a refusal the outputs are not examined, so whatever the
// matcher leaves in them is free.
TEST_P(ServerFolderNameTest, GroupsAreThoseOfAGreedyBacktrackingMatch) {
    const ServerFolderCase& c = GetParam();
    std::string address = "<unset>";
    std::uint16_t port = 1;
    ASSERT_EQ(MatchServerFolderName(c.name, address, port), c.matches) << c.name;
    if (!c.matches) return;
    EXPECT_EQ(address, c.address) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
}

// The cases expect, from the first character, four runs of one to three digits joined by any
// single character, then a dash and a port of two to five digits; text after the fifth port digit
// is ignored. The address comes back as written, leading zeros included. The port is read as
// decimal and kept to 16 bits: 70000 - 65536 = 4464, and 65536 gives 0. A one-digit port, only
// three runs, a blank before the dash or a leading letter is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerFolderNameTest,
    ::testing::Values(ServerFolderCase{"192.168.1.10-2226", true, "192.168.1.10", 2226},
                      ServerFolderCase{"10.0.0.1-2226 old", true, "10.0.0.1", 2226},
                      ServerFolderCase{"10.0.0.1-222666", true, "10.0.0.1", 22266},
                      ServerFolderCase{"10.0.0.1-70000", true, "10.0.0.1", 4464},
                      ServerFolderCase{"10.0.0.1-65536", true, "10.0.0.1", 0},
                      ServerFolderCase{"10.0.0.1-00000", true, "10.0.0.1", 0},
                      ServerFolderCase{"1.2.3.4-22", true, "1.2.3.4", 22},
                      ServerFolderCase{"1.2.3.4-12345678", true, "1.2.3.4", 12345},
                      ServerFolderCase{"10.0.0.1-02226", true, "10.0.0.1", 2226},
                      ServerFolderCase{"010.0.0.1-2226", true, "010.0.0.1", 2226},
                      ServerFolderCase{"10_0_0_1-2226", true, "10_0_0_1", 2226},
                      ServerFolderCase{"10-0-0-1-2226", true, "10-0-0-1", 2226},
                      ServerFolderCase{"1a2b3c4-2226", true, "1a2b3c4", 2226},
                      ServerFolderCase{"10\xff" "0\xff" "0\xff" "1-2226", true, "10\xff" "0\xff" "0\xff" "1", 2226},
                      // Digits also stand in for the separators: the first groups give way.
                      ServerFolderCase{"1234567-2226", true, "1234567", 2226},
                      ServerFolderCase{"12345678-2226", true, "12345678", 2226},
                      ServerFolderCase{"123456789-2226", true, "123456789", 2226},
                      ServerFolderCase{"1.2.3-4-2226", true, "1.2.3-4", 2226},
                      ServerFolderCase{"10.0.0.1-8", false, "", 0},
                      ServerFolderCase{"10.0.1-2226", false, "", 0},
                      ServerFolderCase{"1234-2226", false, "", 0},
                      ServerFolderCase{"1000.0.0.1-2226", false, "", 0},
                      ServerFolderCase{"1.2.3.4.5-2226", false, "", 0},
                      ServerFolderCase{"10.0.0.1 -2226", false, "", 0},
                      ServerFolderCase{"x10.0.0.1-2226", false, "", 0},
                      ServerFolderCase{"-2226", false, "", 0}, ServerFolderCase{"", false, "", 0}));

// ---- Device-list file names ----

struct DeviceListNameCase {
    const char* name;
    bool isDeviceList;
};

class DeviceListFileNameTest : public ::testing::TestWithParam<DeviceListNameCase> {};

// The cases expect only that the name ends in the letters vmd in any letter case. No dot is
// needed, so "avmd" and a bare "vmd" count, while anything after those letters, as in "a.vmdx" or
// "a.vmd.txt", is refused.
TEST_P(DeviceListFileNameTest, EndsInVmdInAnyLetterCase) {
    EXPECT_EQ(IsDeviceListFileName(GetParam().name), GetParam().isDeviceList) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceListFileNameTest,
                         ::testing::Values(DeviceListNameCase{"a.vmd", true}, DeviceListNameCase{"A.VMD", true},
                                           DeviceListNameCase{"x.VmD", true}, DeviceListNameCase{"avmd", true},
                                           DeviceListNameCase{"vmd", true}, DeviceListNameCase{"vm", false},
                                           DeviceListNameCase{"", false}, DeviceListNameCase{"a.vmdx", false},
                                           DeviceListNameCase{"a.vmd.txt", false}, DeviceListNameCase{"a.vnd", false}));

// ---- Device-list lines ----

struct DeviceLineCase {
    const char* line;
    bool matches;
    std::uint32_t serial;
    const char* password;
};

class DeviceListLineTest : public ::testing::TestWithParam<DeviceLineCase> {};

// As with the folder names, the starting serial 1 and password "<unset>" expose a match that does
// not fill its outputs.
TEST_P(DeviceListLineTest, AcceptsTheLineFormOnly) {
    const DeviceLineCase& c = GetParam();
    std::uint32_t serial = 1;
    std::string password = "<unset>";
    ASSERT_EQ(MatchDeviceListLine(c.line, serial, password), c.matches) << c.line;
    if (!c.matches) return;
    EXPECT_EQ(serial, c.serial) << c.line;
    EXPECT_EQ(password, c.password) << c.line;
}

// Accepted form: five to seven serial digits, whose leading zeros are dropped, and a colon right
// after them. Then at least one blank from space, tab, form feed, CR or LF, followed by PASSWORD=
// in capitals. The password is one to eight letters, digits, dashes or underscores. Optional
// spaces, tabs or form feeds may follow, then a semicolon, and any text after the semicolon is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Accepted, DeviceListLineTest,
    ::testing::Values(DeviceLineCase{"12345: PASSWORD=abc;", true, 12345, "abc"},
                      DeviceLineCase{"0012345: PASSWORD=abc;", true, 12345, "abc"},
                      DeviceLineCase{"9999999:\tPASSWORD=Ab_-9;", true, 9999999, "Ab_-9"},
                      DeviceLineCase{"12345: PASSWORD=abc   ;", true, 12345, "abc"},
                      DeviceLineCase{"12345: PASSWORD=abc\t\f;", true, 12345, "abc"},
                      DeviceLineCase{"12345: PASSWORD=abc; any text after it", true, 12345, "abc"},
                      DeviceLineCase{"12345:\f \t PASSWORD=abcdefgh;", true, 12345, "abcdefgh"},
                      DeviceLineCase{"12345:\r\nPASSWORD=x;", true, 12345, "x"},
                      DeviceLineCase{"12345: PASSWORD=---___;", true, 12345, "---___"},
                      // The range of the serial is the reader's to check.
                      DeviceLineCase{"00999: PASSWORD=abc;", true, 999, "abc"}));

// Refused: four or eight serial digits, a blank before the colon or none after it, a vertical tab
// as the only blank, a lower-case or spaced keyword, an empty or nine-character password, a dot,
// blank or non-ASCII byte inside it, a missing semicolon, and a blank before the serial.
INSTANTIATE_TEST_SUITE_P(
    Refused, DeviceListLineTest,
    ::testing::Values(DeviceLineCase{"1234: PASSWORD=abc;", false, 0, ""},
                      DeviceLineCase{"12345678: PASSWORD=abc;", false, 0, ""},
                      DeviceLineCase{"12345 : PASSWORD=abc;", false, 0, ""},
                      DeviceLineCase{"12345:PASSWORD=abc;", false, 0, ""},
                      DeviceLineCase{"12345:\vPASSWORD=abc;", false, 0, ""},
                      DeviceLineCase{"12345: password=abc;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD =abc;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD=;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD=abcdefghi;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD=ab.c;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD=a S;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD=\xcf\xe0\xf0\xee\xeb\xfc;", false, 0, ""},
                      DeviceLineCase{"12345: PASSWORD=abc", false, 0, ""},
                      DeviceLineCase{" 12345: PASSWORD=abc;", false, 0, ""},
                      DeviceLineCase{"", false, 0, ""}));

// ---- Password-override file names ----

struct PasswordFileCase {
    const char* name;
    bool matches;
    std::uint32_t serial;
};

class PasswordFileNameTest : public ::testing::TestWithParam<PasswordFileCase> {};

// Expected rule: five to seven digits from the start, then exactly one character of any kind, then
// psw in any letter case, with anything allowed after it.
TEST_P(PasswordFileNameTest, FiveToSevenDigitsAnyOneCharacterAndPsw) {
    const PasswordFileCase& c = GetParam();
    std::uint32_t serial = 1;
    ASSERT_EQ(MatchPasswordFileName(c.name, serial), c.matches) << c.name;
    if (c.matches) {
        EXPECT_EQ(serial, c.serial) << c.name;
    }
}

// Because the one character may itself be a digit, "123456PSW" reads as 12345 with the 6 in that
// place. "12345psw" is refused because it leaves no character between the digits and psw, and
// "12345..psw" is refused because it leaves two.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordFileNameTest,
    ::testing::Values(PasswordFileCase{"12345.psw", true, 12345}, PasswordFileCase{"12345.PSW", true, 12345},
                      PasswordFileCase{"12345.Psw", true, 12345}, PasswordFileCase{"12345.psw.old", true, 12345},
                      PasswordFileCase{"12345_psw", true, 12345}, PasswordFileCase{"12345.pswx", true, 12345},
                      PasswordFileCase{"0012345.psw", true, 12345}, PasswordFileCase{"1234567.psw", true, 1234567},
                      PasswordFileCase{"00001.psw", true, 1}, PasswordFileCase{"00000.psw", true, 0},
                      // The seventh digit stands in for the dot.
                      PasswordFileCase{"1234567psw", true, 123456}, PasswordFileCase{"123456PSW", true, 12345},
                      PasswordFileCase{"12345psw", false, 0}, PasswordFileCase{"12345..psw", false, 0},
                      PasswordFileCase{"1234.psw", false, 0}, PasswordFileCase{"12345678.psw", false, 0},
                      PasswordFileCase{"abc12345.psw", false, 0}, PasswordFileCase{"12345.pw", false, 0}));

// ---- Password-override contents ----

struct PasswordContentCase {
    std::string content;
    std::string password;  // all nine bytes
};

class DispPassContentTest : public ::testing::TestWithParam<PasswordContentCase> {};

// MakeDispPassEntry keeps the content up to its first zero byte and pads it with blanks to eight
// bytes, and the ninth byte is zero. Bytes such as CR, LF and 0xFF are kept unchanged.
TEST_P(DispPassContentTest, TextUpToTheFirstZeroBytePaddedWithBlanks) {
    const auto entry = MakeDispPassEntry(12345, GetParam().content);
    EXPECT_EQ(entry->Serial, 12345u);
    // Reading all sizeof Password bytes, rather than stopping at a terminator, checks the padding
    // and the final zero too.
    EXPECT_EQ(std::string(entry->Password, sizeof entry->Password), GetParam().password);
}

// Worked edges: "abc" becomes abc, five blanks and a zero, and "ab\0cd" stops at its zero, giving
// ab and six blanks. Content that starts with a zero byte gives nine zero bytes, with no blanks at
// all, unlike a single blank, which gives eight blanks and the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispPassContentTest,
    ::testing::Values(PasswordContentCase{"abc", std::string("abc     \0", 9)},
                      PasswordContentCase{"abcdefgh", std::string("abcdefgh\0", 9)},
                      PasswordContentCase{"abc\r\n", std::string("abc\r\n   \0", 9)},
                      PasswordContentCase{" ", std::string("        \0", 9)},
                      PasswordContentCase{"\xff\x01", std::string("\xff\x01      \0", 9)},
                      PasswordContentCase{std::string("ab\0cd", 5), std::string("ab      \0", 9)},
                      PasswordContentCase{std::string("\0abc", 4), std::string(9, '\0')}));

}  // namespace
