/*
 * Tests the legacy day-file names. ParseOldFileName reads a name into a serial, a date and time,
 * whether it holds a date only, and an index into DayFileExt; CurrentDayFileName builds the
 * current name from those parts. A legacy name has a five-character serial, a day-month-year date,
 * an optional time and an extension. The current name pads the serial to seven digits, writes the
 * date year first and lowers the extension. SevenDigitName, DayFileStamp over a whole day, the
 * extension table and FolderNameNumber are checked as well.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/DateTime.h"
#include "tool/LegacyNames.h"

namespace {

// A name, its expected current name, and the parts ParseOldFileName should give. The defaults only
// matter for rejected names, whose parts are not checked.
struct OldNameCase {
    const char* name;
    const char* currentName;  // null: not a legacy day-file name
    std::int32_t serial = 0;
    bool dateOnly = false;
    int extensionIndex = 0;
};

class ParseOldFileNameTest : public ::testing::TestWithParam<OldNameCase> {};

TEST_P(ParseOldFileNameTest, RecognisesLegacyNamesAndGivesTheirCurrentName) {
    const OldNameCase& c = GetParam();
    // Every output starts at a value no case expects, so an output left unwritten shows up as a
    // failure.
    std::int32_t serial = -1;
    platform::TDateTime dateTime = -1;
    bool dateOnly = false;
    int extensionIndex = -1;
    const bool recognised = ParseOldFileName(c.name, serial, dateTime, dateOnly, extensionIndex);
    ASSERT_EQ(recognised, c.currentName != nullptr) << c.name;
    if (!recognised) return;
    EXPECT_EQ(serial, c.serial) << c.name;
    EXPECT_EQ(dateOnly, c.dateOnly) << c.name;
    EXPECT_EQ(extensionIndex, c.extensionIndex) << c.name;
    EXPECT_EQ(CurrentDayFileName(serial, dateTime, dateOnly, extensionIndex), c.currentName) << c.name;
}

// Worked example: 00001-311299.route gives serial 1 and 31 December of year 99, written 991231,
// with extension index 2. 29 February is accepted for years 00 and 04 but refused for 01; hours
// stop at 23, minutes and seconds at 59.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseOldFileNameTest,
    ::testing::Values(
        // Every form.
        OldNameCase{"12345-010203.bin", "0012345-030201.bin", 12345, true, 0},
        OldNameCase{"12345-010203.LOG", "0012345-030201.log", 12345, true, 3},
        OldNameCase{"12345-010203.sbin", "0012345-030201.sbin", 12345, true, 1},
        OldNameCase{"00001-311299.route", "0000001-991231.route", 1, true, 2},
        OldNameCase{"12345-010203-143005.BiN", "0012345-030201-143005.bin", 12345, false, 0},
        OldNameCase{"12345-010203-143005.SBIN", "0012345-030201-143005.sbin", 12345, false, 1},
        OldNameCase{"99999-010100-000000.sbin", "0099999-000101-000000.sbin", 99999, false, 1},
        // Dates and times at their limits.
        OldNameCase{"12345-290200.bin", "0012345-000229.bin", 12345, true, 0},
        OldNameCase{"12345-290204.bin", "0012345-040229.bin", 12345, true, 0},
        OldNameCase{"12345-010203-235959.sbin", "0012345-030201-235959.sbin", 12345, false, 1},
        OldNameCase{"12345-290201.bin", nullptr}, OldNameCase{"12345-001303.bin", nullptr},
        OldNameCase{"12345-000103.bin", nullptr}, OldNameCase{"12345-320103.bin", nullptr},
        OldNameCase{"12345-310403.bin", nullptr}, OldNameCase{"12345-010203-240000.sbin", nullptr},
        OldNameCase{"12345-010203-126000.bin", nullptr}, OldNameCase{"12345-010203-120060.bin", nullptr},
        // Serials out of range, signs and blanks as the runtime's scan reads them.
        OldNameCase{"00000-010203.bin", nullptr}, OldNameCase{"-1234-010203.bin", nullptr},
        OldNameCase{" 1234-010203.bin", "0001234-030201.bin", 1234, true, 0},
        OldNameCase{"+1234-010203.bin", "0001234-030201.bin", 1234, true, 0},
        // A minus sign in the year would otherwise wrap round to 1999.
        OldNameCase{"12345-0102-1.bin", nullptr},
        // Extensions the form does not take.
        OldNameCase{"12345-010203-120000.log", nullptr}, OldNameCase{"12345-010203-120000.route", nullptr},
        OldNameCase{"12345-010203.txt", nullptr}, OldNameCase{"12345-010203.sbi", nullptr},
        OldNameCase{"12345-010203.rout", nullptr}, OldNameCase{"12345-010203.бин", nullptr},
        // Lengths of no form.
        OldNameCase{"1234-010203.bin", nullptr}, OldNameCase{"12345-010203.bin.bak", nullptr},
        OldNameCase{"12345-010203-1430.bin", nullptr}, OldNameCase{"12345-010203-143005.sbin1", nullptr},
        OldNameCase{"", nullptr},
        // A short field shifts what follows; what falls behind the extension is not looked at.
        OldNameCase{"1234-010203.binx", "0001234-030201.bin", 1234, true, 0},
        OldNameCase{"123456-010203.bin", nullptr},
        // Current names are never legacy ones.
        OldNameCase{"0012345-030201.bin", nullptr}, OldNameCase{"0012345-030201.sbin", nullptr},
        OldNameCase{"0012345-030201.route", nullptr}, OldNameCase{"0012345-030201-143005.bin", nullptr},
        OldNameCase{"0012345-030201-143005.sbin", nullptr}));

// Zeros pad the number to seven places; a seven-digit number is kept whole.
TEST(LegacyNamesTest, SevenDigitNamesArePaddedWithZeros) {
    EXPECT_EQ(SevenDigitName(1), "0000001");
    EXPECT_EQ(SevenDigitName(12345), "0012345");
    EXPECT_EQ(SevenDigitName(100000), "0100000");
    EXPECT_EQ(SevenDigitName(9999999), "9999999");
}

// All 86400 seconds of a day are checked, so no rounding in the date-time value can shift a
// second. The date part shows year first, as 991231.
TEST(LegacyNamesTest, TheStampShowsEverySecondOfTheDayExactly) {
    for (unsigned second = 0; second < 24 * 3600; ++second) {
        platform::TDateTime dateTime = 0;
        ASSERT_TRUE(platform::TryEncodeDateTime(2099, 12, 31, second / 3600, second / 60 % 60, second % 60, 0,
                                                dateTime));
        char expected[32];
        std::snprintf(expected, sizeof expected, "-991231-%02u%02u%02u", second / 3600, second / 60 % 60,
                      second % 60);
        // false asks for the form with a time. The stamp starts with a hyphen so that it follows
        // the serial directly.
        ASSERT_EQ(DayFileStamp(dateTime, false), expected);
    }
}

TEST(LegacyNamesTest, TheExtensionTableHasItsFourEntries) {
    EXPECT_STREQ(DayFileExt[0], ".bin");
    EXPECT_STREQ(DayFileExt[1], ".sbin");
    EXPECT_STREQ(DayFileExt[2], ".route");
    EXPECT_STREQ(DayFileExt[3], ".log");
}

// A folder name, the exact length it must have, and the number expected from it, or none.
struct FolderNameCase {
    const char* name;
    std::size_t length;
    std::optional<std::int32_t> number;
};

class FolderNameNumberTest : public ::testing::TestWithParam<FolderNameCase> {};

// The searches for "?????" and "???????" offer these names on Windows; Wine offers only the
// names of exactly that many characters.
TEST_P(FolderNameNumberTest, OnlyANameOfExactlyThatLengthGivesItsNumber) {
    // The number is read only when the name has exactly the given length.
    EXPECT_EQ(FolderNameNumber(GetParam().name, GetParam().length), GetParam().number) << GetParam().name;
}

// "00000" still gives 0 here, while the conversion test leaves a folder named 00000 unrenamed.
// With length 7, "012345" and "12345" are too short to give 12345.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderNameNumberTest,
    ::testing::Values(FolderNameCase{"12345", 5, 12345}, FolderNameCase{" 1234", 5, 1234},
                      FolderNameCase{"+1234", 5, 1234}, FolderNameCase{"00000", 5, 0},
                      FolderNameCase{"abcde", 5, std::nullopt}, FolderNameCase{"1234", 5, std::nullopt},
                      FolderNameCase{"1", 5, std::nullopt}, FolderNameCase{"123456", 5, std::nullopt},
                      FolderNameCase{"0012345", 7, 12345}, FolderNameCase{"012345", 7, std::nullopt},
                      FolderNameCase{"12345", 7, std::nullopt}, FolderNameCase{"", 5, std::nullopt}));

}  // namespace
