/*
 * Derives the oldest allowed request day from today's date and a count of weeks.
 */
#include "client/RequestDateLimit.h"

platform::TDateTime RequestDateLimit(platform::TDateTime now, std::int32_t validWeeks) {
    if (validWeeks == 0) return 0;
    const platform::TDateTime today = platform::DateOf(now);
    const double weekDay = platform::DayOfTheWeek(today);
    return today - (weekDay + 7.0 * validWeeks - 1);
}
