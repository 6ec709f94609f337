#include "client/DayFileName.h"

#include <cstdio>
#include <cstring>

namespace {

// "0012345-240115.": the 7 digits, the hyphen, the six of the date and the dot.
constexpr std::size_t kLengthBeforeExtension = 15;

}  // namespace

bool ParseDayFileName(const std::string& name, const std::string& ext, platform::TDateTime& date) {
    // Windows lets each "?" of the search pattern also match nothing before the dot, so the search
    // offers 0012345-24115.bin, which the reading below would take for 5 November 2024.
    if (name.size() != kLengthBeforeExtension + ext.size()) return false;
    unsigned serial = 0, year = 0, month = 0, day = 0;
    char found[6] = {};
    // The runtime's own reading: blanks and signs are taken as sscanf takes them.
    if (std::sscanf(name.c_str(), "%7u-%2u%2u%2u.%5s", &serial, &year, &month, &day, found) != 5) return false;
    if (::_stricmp(found, ext.c_str()) != 0) return false;
    return platform::TryEncodeDate(2000u + year, month, day, date);
}
