#pragma once

#include <cstdint>
#include <string>

// The log line of an appended block: "0012345 - 15.01.24 (принято 1 234 байта)", the count in
// groups of three digits joined by thousandSeparator, the ending by the Russian plural rule.
// date is the item's six DDMMYY characters.
std::string FormatBlockLine(std::uint32_t serial, const char* date, std::uint32_t count,
                            const std::string& thousandSeparator);
