#pragma once

#include <array>
#include <cstdint>
#include <string>

// Major, minor, release, build.
using ExeVersionNumbers = std::array<std::uint32_t, 4>;

// The numbers of the "FileVersion" text of an executable's version block, in the language and
// code page of its first translation entry. Overwrites only the numbers it reads.
void ReadExeVersion(const std::string& path, ExeVersionNumbers& version);

// The string table key of a translation: language and code page as eight upper-case hex digits.
std::string TranslationKey(std::uint16_t language, std::uint16_t codePage);

// "%u.%u.%u.%u" read as sscanf reads it: it stops at the first character that does not fit.
void ParseVersionText(const char* text, ExeVersionNumbers& version);
