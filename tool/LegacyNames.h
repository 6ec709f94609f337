#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/DateTime.h"

// Day-file extensions by extension index, each with its dot and in lower case.
inline constexpr std::array<const char*, 4> DayFileExt = {".bin", ".sbin", ".route", ".log"};

// A legacy day-file name ("12345-010203.bin", "12345-010203-143005.sbin": serial in five digits,
// date as DDMMYY, an optional time) with a valid date and time. The outputs may be partly written
// when the result is false.
bool ParseOldFileName(const std::string& name, std::int32_t& serial, platform::TDateTime& dateTime, bool& dateOnly,
                      int& extensionIndex);

// The number that a folder's name gives when the name has exactly `length` characters and reads
// as an integer (" 1234" and "+1234" read as 1234). The search for "?????" offers shorter names
// too on Windows, where "?" also matches nothing at the end of a name.
std::optional<std::int32_t> FolderNameNumber(const std::string& name, std::size_t length);

// The number zero-padded to seven digits: the name of a device folder.
std::string SevenDigitName(std::int32_t number);

// "-yymmdd", or "-yymmdd-hhmmss" for a timed name.
std::string DayFileStamp(platform::TDateTime dateTime, bool dateOnly);

// The current day-file name of a recognised legacy day file: "0012345-030201.bin".
std::string CurrentDayFileName(std::int32_t serial, platform::TDateTime dateTime, bool dateOnly, int extensionIndex);
