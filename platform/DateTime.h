#pragma once

#include <cstdint>

namespace platform {

// Days since 30 December 1899, the fraction being the time of day (the class library's TDateTime).
using TDateTime = double;

// Year 1 to 9999, month 1 to 12, day within its month (Gregorian leap years).
bool TryEncodeDate(unsigned year, unsigned month, unsigned day, TDateTime& result);
// As TryEncodeDate, with hours below 24, minutes and seconds below 60, milliseconds below 1000.
bool TryEncodeDateTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second, unsigned millisecond, TDateTime& result);

struct DateParts {
    unsigned Year, Month, Day;
};
struct TimeParts {
    unsigned Hour, Minute, Second, Millisecond;
};

DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);

// ISO day of the week: Monday 1 to Sunday 7.
unsigned DayOfTheWeek(TDateTime value);

// The whole-day part.
TDateTime DateOf(TDateTime value);

// The local date and time.
TDateTime Now();

}  // namespace platform
