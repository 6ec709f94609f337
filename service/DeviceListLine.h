#pragma once

#include <cstdint>
#include <string>

// One line of a device-list file: 5 to 7 digits (the serial), a colon, one or more blanks,
// tabs, line feeds, carriage returns or form feeds, "PASSWORD=", 1 to 8 ASCII letters, digits,
// "_" or "-" (the password), optional such blanks and a ";"; the rest is ignored.
// The serial is the number as written; its range is the caller's to check.
bool MatchDeviceListLine(const std::string& line, std::uint32_t& serial, std::string& password);
