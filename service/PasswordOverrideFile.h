#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service/DeviceRecords.h"

// A password-override file's name, lower-cased: 5 to 7 digits (the serial), any one character
// (normally the dot) and "psw"; the rest is ignored. The serial may come out 0.
bool MatchPasswordFileName(const std::string& name, std::uint32_t& serial);

// The override from the file's bytes: the text up to its first zero byte, padded with blanks to
// 8 characters, then a zero byte; all nine bytes zero when the text is empty.
std::unique_ptr<TDispPassEntry> MakeDispPassEntry(std::uint32_t serial, const std::string& content);
