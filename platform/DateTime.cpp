/*
 * Converts between calendar dates and TDateTime doubles, where day 0 is 30 December 1899 and the
 * fraction is the time of day. Encoding counts days from 1 January of year 1 with DayNumber and
 * subtracts the fixed offset kDayNumberOfZero. Decoding adds that offset back, then walks 400-year
 * cycles, then single years, then months. DecodeTime and DayOfTheWeek work on the fractional part
 * and the whole-day part separately. Now feeds the local clock through TryEncodeDateTime.
 */
#include "platform/DateTime.h"

#include <windows.h>

#include <cmath>

namespace platform {

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

bool IsLeapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1 January of year 1 (day 0) to the given date.
long long DayNumber(unsigned year, unsigned month, unsigned day) {
    const long long y = static_cast<long long>(year) - 1;
    // Counts the days in the whole years before this one: 365 each, plus the Gregorian leap days.
    // For year 2000, y = 1999 gives 1999*365 + 499 - 19 + 4 = 730119.
    long long days = y * 365 + y / 4 - y / 100 + y / 400;
    for (unsigned m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

// The offset between the two epochs. TryEncodeDate subtracts it and DecodeDate adds it back, so 30
// December 1899 encodes as 0 and 31 December 1899 as 1.
const long long kDayNumberOfZero = DayNumber(1899, 12, 30);

}  // namespace

bool TryEncodeDate(unsigned year, unsigned month, unsigned day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return false;
    }
    result = static_cast<double>(DayNumber(year, month, day) - kDayNumberOfZero);
    return true;
}

bool TryEncodeDateTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second, unsigned millisecond, TDateTime& result) {
    if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000) return false;
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date)) return false;
    const double time = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    // Dates before the zero day count backwards, the time of day still forwards.
    result = date < 0 ? date - time / kMillisecondsPerDay : date + time / kMillisecondsPerDay;
    return true;
}

DateParts DecodeDate(TDateTime value) {
    // Truncation toward zero keeps the whole-day part of negative values as well. -1.5 (29
    // December 1899, 12:00) gives day -1, the same day TryEncodeDate produced.
    long long remaining = static_cast<long long>(std::trunc(value)) + kDayNumberOfZero;
    unsigned year = 1;
    // 400 years hold 146097 days.
    year += static_cast<unsigned>(remaining / 146097) * 400;
    remaining %= 146097;
    while (remaining >= (IsLeapYear(year) ? 366 : 365)) {
        remaining -= IsLeapYear(year) ? 366 : 365;
        ++year;
    }
    unsigned month = 1;
    while (remaining >= DaysInMonth(year, month)) {
        remaining -= DaysInMonth(year, month);
        ++month;
    }
    return {year, month, static_cast<unsigned>(remaining) + 1};
}

TimeParts DecodeTime(TDateTime value) {
    // fabs also yields the time of day for negative values, whose fraction TryEncodeDateTime
    // subtracted.
    const double fraction = std::fabs(value - std::trunc(value));
    long long ms = std::llround(fraction * kMillisecondsPerDay);
    // Rounding a fraction just under 1 can give a full day. Such a value is held at 23:59:59.999,
    // so the hour never reaches 24.
    if (ms >= static_cast<long long>(kMillisecondsPerDay)) ms = static_cast<long long>(kMillisecondsPerDay) - 1;
    const unsigned millisecond = static_cast<unsigned>(ms % 1000);
    ms /= 1000;
    return {static_cast<unsigned>(ms / 3600), static_cast<unsigned>(ms / 60 % 60), static_cast<unsigned>(ms % 60),
            millisecond};
}

unsigned DayOfTheWeek(TDateTime value) {
    // Day 0 (30 December 1899) was a Saturday (6).
    const long long day = static_cast<long long>(std::trunc(value));
    // Day 0 gives (0 + 5) % 7 + 1 = 6. C++ % keeps the sign of negative days: day -6 gives -1,
    // which the correction turns into 6, that is Sunday 7.
    long long weekday = (day + 5) % 7;
    if (weekday < 0) weekday += 7;
    return static_cast<unsigned>(weekday) + 1;
}

TDateTime DateOf(TDateTime value) {
    return std::trunc(value);
}

TDateTime Now() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // Stays 0 when TryEncodeDateTime rejects the system's parts.
    TDateTime result = 0;
    TryEncodeDateTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                      result);
    return result;
}

}  // namespace platform
