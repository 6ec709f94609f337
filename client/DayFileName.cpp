#include "client/DayFileName.h"

#include <cstdio>
#include <cstring>

bool ParseDayFileName(const std::string& name, const std::string& ext, platform::TDateTime& date) {
    unsigned serial = 0, year = 0, month = 0, day = 0;
    char found[6] = {};
    // The runtime's own reading: blanks and signs are taken as sscanf takes them.
    if (std::sscanf(name.c_str(), "%7u-%2u%2u%2u.%5s", &serial, &year, &month, &day, found) != 5) return false;
    if (::_stricmp(found, ext.c_str()) != 0) return false;
    return platform::TryEncodeDate(2000u + year, month, day, date);
}
