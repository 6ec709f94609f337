#pragma once

#include <string>

#include "platform/DateTime.h"

// True, with the day, when name (without its folder) is exactly as long as "NNNNNNN-YYMMDD." and
// ext together, reads as a day-file name "%7u-%2u%2u%2u.%5s" by the runtime's sscanf, all five
// fields converted, with the extension ext in any letter case and a date that exists (year
// 2000 + YY).
bool ParseDayFileName(const std::string& name, const std::string& ext, platform::TDateTime& date);
