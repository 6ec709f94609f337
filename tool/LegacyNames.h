#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/DateTime.h"

// Day-file extensions by extension index, each with its dot and in lower case.
inline constexpr std::array<const char*, 4> DayFileExt = {".bin", ".sbin", ".route", ".log"};

// A legacy day-file name ("12345-010203.bin", "12345-010203-143005.sbin": serial in five digits,
// date as DDMMYY, an optional time) with a valid date and time. The outputs may be partly written
// when the result is false.
bool ParseOldFileName(const std::string& name, std::int32_t& serial, platform::TDateTime& dateTime, bool& dateOnly,
                      int& extensionIndex);

// The number zero-padded to seven digits: the name of a device folder.
std::string SevenDigitName(std::int32_t number);

// "-yymmdd", or "-yymmdd-hhmmss" for a timed name.
std::string DayFileStamp(platform::TDateTime dateTime, bool dateOnly);

// The current day-file name of a recognised legacy day file: "0012345-030201.bin".
std::string CurrentDayFileName(std::int32_t serial, platform::TDateTime dateTime, bool dateOnly, int extensionIndex);
