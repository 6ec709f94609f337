/*
 * Checks the two log-format helpers against fixed SYSTEMTIME values built by At: the daily log
 * file name and the bracketed, zero-padded line stamp with the caller's time separator.
 */
#include <gtest/gtest.h>

#include "service/LogFormat.h"

namespace {

SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

TEST(LogFormatTest, FileNameCarriesTheTwoDigitYearMonthAndDay) {
    EXPECT_EQ(LogFileName(At(2026, 12, 14, 23, 59, 59)), "RecieveData_261214.log");
    // Year 2000 gives "00", and month 1 and day 2 are padded to "01" and "02", so the name always
    // keeps six digits.
    EXPECT_EQ(LogFileName(At(2000, 1, 2, 0, 0, 0)), "RecieveData_000102.log");
}

TEST(LogFormatTest, StampIsZeroPaddedWithTheRegionalTimeSeparator) {
    EXPECT_EQ(LogStamp(At(2026, 1, 5, 7, 3, 9), ":"), "[05.01.2026 07:03:09] ");
    EXPECT_EQ(LogStamp(At(2026, 12, 14, 23, 59, 59), "."), "[14.12.2026 23.59.59] ");
}

}  // namespace
