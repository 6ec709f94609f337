/*
 * Checks the platform date functions, which encode dates as a TDateTime day count with 30 December
 * 1899 as zero. Only real Gregorian dates from year 1 to 9999 are accepted, and each accepted date
 * must decode back to the same parts. The time of day and the weekday are read from the same
 * value.
 */
#include <gtest/gtest.h>

#include "platform/DateTime.h"

namespace {

using platform::TDateTime;

struct DateCase {
    unsigned year, month, day;
    bool valid;
};

class EncodeDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(EncodeDateTest, AcceptsOnlyRealGregorianDates) {
    const DateCase& c = GetParam();
    // Starts at -1 so a success is seen to overwrite it.
    TDateTime value = -1;
    ASSERT_EQ(platform::TryEncodeDate(c.year, c.month, c.day, value), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
    if (c.valid) {
        const auto parts = platform::DecodeDate(value);
        EXPECT_EQ(parts.Year, c.year);
        EXPECT_EQ(parts.Month, c.month);
        EXPECT_EQ(parts.Day, c.day);
    }
}

// 1900 is divisible by 100 but not 400, so it is not a leap year, while 2000 is. Years 0 and 10000
// fall outside the accepted range.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeDateTest,
                         ::testing::Values(DateCase{2024, 1, 15, true}, DateCase{2000, 2, 29, true},
                                           DateCase{2001, 2, 29, false}, DateCase{1900, 2, 29, false},
                                           DateCase{2024, 2, 29, true}, DateCase{2024, 2, 30, false},
                                           DateCase{2099, 12, 31, true}, DateCase{2003, 13, 1, false},
                                           DateCase{2003, 0, 1, false}, DateCase{2003, 1, 0, false},
                                           DateCase{2003, 4, 31, false}, DateCase{0, 1, 1, false},
                                           DateCase{1, 1, 1, true}, DateCase{9999, 12, 31, true},
                                           DateCase{10000, 1, 1, false}, DateCase{1899, 12, 30, true}));

TEST(DateTimeTest, TheZeroDayIs30December1899) {
    TDateTime value = -1;
    ASSERT_TRUE(platform::TryEncodeDate(1899, 12, 30, value));
    EXPECT_EQ(value, 0.0);
    ASSERT_TRUE(platform::TryEncodeDate(2024, 1, 15, value));
    // 2024-01-15 lies 45306 days after the zero day.
    EXPECT_EQ(value, 45306.0);
}

TEST(DateTimeTest, EncodeDateTimeChecksTheTimeOfDay) {
    TDateTime value = 0;
    EXPECT_TRUE(platform::TryEncodeDateTime(2003, 2, 1, 23, 59, 59, 999, value));
    const auto time = platform::DecodeTime(value);
    EXPECT_EQ(time.Hour, 23u);
    EXPECT_EQ(time.Minute, 59u);
    EXPECT_EQ(time.Second, 59u);
    EXPECT_EQ(time.Millisecond, 999u);
    EXPECT_EQ(platform::DecodeDate(value).Day, 1u);
    // Each time part one past its top fails: hour 24, minute 60, second 60 and millisecond 1000.
    // 29 February 2003 fails on the date.
    EXPECT_FALSE(platform::TryEncodeDateTime(2003, 2, 1, 24, 0, 0, 0, value));
    EXPECT_FALSE(platform::TryEncodeDateTime(2003, 2, 1, 0, 60, 0, 0, value));
    EXPECT_FALSE(platform::TryEncodeDateTime(2003, 2, 1, 0, 0, 60, 0, value));
    EXPECT_FALSE(platform::TryEncodeDateTime(2003, 2, 1, 0, 0, 0, 1000, value));
    EXPECT_FALSE(platform::TryEncodeDateTime(2003, 2, 29, 0, 0, 0, 0, value));
}

TEST(DateTimeTest, DayOfTheWeekCountsMondayAsOne) {
    TDateTime value = 0;
    ASSERT_TRUE(platform::TryEncodeDate(2024, 1, 15, value));
    // 15 January 2024 was a Monday, so the 17th is a Wednesday (3) and the 21st a Sunday (7).
    EXPECT_EQ(platform::DayOfTheWeek(value), 1u);
    ASSERT_TRUE(platform::TryEncodeDate(2024, 1, 17, value));
    EXPECT_EQ(platform::DayOfTheWeek(value), 3u);
    ASSERT_TRUE(platform::TryEncodeDate(2024, 1, 21, value));
    EXPECT_EQ(platform::DayOfTheWeek(value), 7u);
    ASSERT_TRUE(platform::TryEncodeDateTime(2024, 1, 21, 23, 0, 0, 0, value));
    // The time of day does not shift the weekday, and DateOf drops it: 45306 plus 6 days gives
    // 45312.
    EXPECT_EQ(platform::DayOfTheWeek(value), 7u);
    EXPECT_EQ(platform::DateOf(value), 45312.0);
}

}  // namespace
