#pragma once

#include <cstdint>
#include <string>

// A server folder's name: four groups of 1 to 3 digits joined by any one character each, a
// hyphen and a port of 2 to 5 digits (taken modulo 65536); the rest of the name is ignored.
bool MatchServerFolderName(const std::string& name, std::string& address, std::uint16_t& port);

// A device-list file: its last three characters, lower-cased, are "vmd" (no dot needed).
bool IsDeviceListFileName(const std::string& name);
