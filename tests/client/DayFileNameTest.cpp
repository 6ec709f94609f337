/*
 * Tests how day file names are read into dates, how far back a request may reach, which day file
 * counts as the newest, and which extensions each request kind has. Name cases come from a
 * parameter table of expected acceptance and date, compared with Day from the test helpers; the
 * limit cases are worked on the calendar of January 2024.
 */
#include <gtest/gtest.h>

#include "TestDates.h"
#include "client/DayFileName.h"
#include "client/NewestDayFile.h"
#include "client/RequestDateLimit.h"
#include "client/RequestKind.h"

namespace {

using client_testing::Day;

// One name, the extension it must carry, whether it is taken and, when taken, its date; rejected
// cases leave the date fields at 0.
struct NameCase {
    const char* name;
    const char* ext;
    bool accepted;
    unsigned year = 0, month = 0, day = 0;
};

class ParseDayFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseDayFileNameTest, ReadsTheNameAsTheRuntimeDoes) {
    const NameCase& c = GetParam();
    // A parse that accepts a name without setting the date would leave -1 and fail the comparison.
    platform::TDateTime date = -1;
    ASSERT_EQ(ParseDayFileName(c.name, c.ext, date), c.accepted) << c.name;
    if (c.accepted) {
        EXPECT_EQ(date, Day(c.year, c.month, c.day)) << c.name;
    }
}

// A name is serial, dash, YYMMDD, dot and the extension, which matches regardless of case; the
// year is 2000 plus YY, and the date must exist, so 29 February passes in 2024 but not in 2023.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseDayFileNameTest,
    ::testing::Values(NameCase{"0012345-240115.bin", "bin", true, 2024, 1, 15},
                      NameCase{"0012345-240115.BIN", "bin", true, 2024, 1, 15},
                      NameCase{"0012345-240115.sbin", "SBIN", true, 2024, 1, 15},
                      NameCase{"0012345-991231.route", "route", true, 2099, 12, 31},
                      NameCase{"0012345-240229.bin", "bin", true, 2024, 2, 29},
                      NameCase{"0012345-230229.bin", "bin", false},
                      NameCase{"0012345-240230.bin", "bin", false},
                      NameCase{"0012345-241301.bin", "bin", false},
                      NameCase{"0012345-240100.bin", "bin", false},
                      NameCase{"0012345-24011x.bin", "bin", false},
                      NameCase{"0012345-240115", "bin", false},
                      NameCase{"0012345-240115.", "bin", false},
                      NameCase{"0012345_240115.bin", "bin", false},
                      NameCase{"0012345-240115.sbin", "bin", false},
                      NameCase{"0012345-240115.bi", "bin", false},
                      // Exactly as long as the search pattern: Windows offers names with fewer
                      // characters where the pattern has "?", and the runtime would read them.
                      NameCase{"0012345-24115.bin", "bin", false}, NameCase{"0012345-24115.sbin", "sbin", false},
                      NameCase{"0012345-24115.route", "route", false}, NameCase{"0012345-2415.bin", "bin", false},
                      NameCase{"0012345-2411155.bin", "bin", false},
                      NameCase{"0012345-240115.routes", "route", false},
                      NameCase{"0012345-240115.bin ", "bin", false},
                      // The runtime's %u takes a sign: "-1" is 2^32 − 1, and 2000 + it wraps to 1999.
                      NameCase{"0012345--10101.bin", "bin", true, 1999, 1, 1}));

struct LimitCase {
    platform::TDateTime now;
    std::int32_t weeks;
    platform::TDateTime limit;
};

class RequestDateLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RequestDateLimitTest, IsTheMondayThatManyWeeksBeforeThisWeeksMonday) {
    EXPECT_EQ(RequestDateLimit(GetParam().now, GetParam().weeks), GetParam().limit);
}

// January 17, 2024 is a Wednesday, so this week's Monday is the 15th and one week back the 8th;
// the time of day does not matter and a Monday counts in its own week. Four weeks back from the
// 15th is December 18, and 0 weeks gives 0.
INSTANTIATE_TEST_SUITE_P(
    Days, RequestDateLimitTest,
    ::testing::Values(LimitCase{Day(2024, 1, 17) + 0.75, 1, Day(2024, 1, 8)},  // Wednesday, evening
                      LimitCase{Day(2024, 1, 21) + 0.99, 1, Day(2024, 1, 8)},  // Sunday
                      LimitCase{Day(2024, 1, 15), 1, Day(2024, 1, 8)},         // Monday
                      LimitCase{Day(2024, 1, 22), 1, Day(2024, 1, 15)},
                      LimitCase{Day(2024, 1, 17), 4, Day(2023, 12, 18)},
                      LimitCase{Day(2024, 1, 17), 0, 0}));

// 0x100000064 has 0x64, that is 100, in its low 32 bits.
TEST(NewestDayFileTest, TakesTheLow32BitsOfTheSize) {
    TNewestDayFile newest(0);
    newest.Offer("0012345-240115.bin", 0x100000064ull, "bin");
    EXPECT_EQ(newest.Start, 100u);
}

// The sbin file of the same day, offered after the bin, replaces Start with its 40; the earlier
// day's 7 is ignored.
TEST(NewestDayFileTest, SameDayOfferedLaterWinsAnOlderDayNever) {
    TNewestDayFile newest(0);
    newest.Offer("0012345-240115.bin", 100, "bin");
    newest.Offer("0012345-240115.sbin", 40, "sbin");
    newest.Offer("0012345-240114.sbin", 7, "sbin");
    EXPECT_EQ(newest.Start, 40u);
    EXPECT_EQ(newest.Best, Day(2024, 1, 15));
}

// What the search of 0012345-??????.bin offers on Windows: a short name must not become the newest.
TEST(NewestDayFileTest, ANameShorterThanThePatternIsNeverTaken) {
    TNewestDayFile newest(0);
    newest.Offer("0012345-240101.bin", 10, "bin");
    newest.Offer("0012345-24115.bin", 3, "bin");
    newest.Offer("0012345-24115.sbin", 4, "sbin");
    EXPECT_EQ(newest.Best, Day(2024, 1, 1));
    EXPECT_EQ(newest.Start, 10u);
}

TEST(NewestDayFileTest, DateIsDdMmYyOrQuestionMarks) {
    // FormatDate writes six characters and no terminator, so the test compares exactly six:
    // question marks when built with 0, otherwise the day given, as DDMMYY.
    char date[6];
    TNewestDayFile none(0);
    none.FormatDate(date);
    EXPECT_EQ(std::string(date, 6), "??????");
    TNewestDayFile limited(Day(2024, 1, 8));
    limited.FormatDate(date);
    EXPECT_EQ(std::string(date, 6), "080124");
}

// Kinds 1 to 4 are valid and have up to two extensions each, an empty string where one is missing;
// kind 5 gives empty extensions.
TEST(RequestKindTest, ExtensionPairsOfTheFourKinds) {
    EXPECT_STREQ(RequestKindExt(1).Ext[0], "bin");
    EXPECT_STREQ(RequestKindExt(rkDayData).Ext[1], "sbin");
    EXPECT_STREQ(RequestKindExt(3).Ext[0], "route");
    EXPECT_STREQ(RequestKindExt(rkTrips).Ext[1], "");
    EXPECT_STREQ(RequestKindExt(5).Ext[0], "");
    EXPECT_FALSE(IsValidRequestKind(0));
    EXPECT_TRUE(IsValidRequestKind(1));
    EXPECT_TRUE(IsValidRequestKind(4));
    EXPECT_FALSE(IsValidRequestKind(5));
}

}  // namespace
