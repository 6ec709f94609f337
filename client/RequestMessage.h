#pragma once

#include <cstdint>
#include <vector>

#include "client/DevFilesRequest.h"

constexpr std::uint32_t kRequestHeaderSize = 10;
constexpr std::uint32_t kRequestEntrySize = 26;

// The request of one exchange: the header (Length, Kind, Count) and one entry per item in list
// order (26, Serial, Password, Date, Start); 10 + 26 × n bytes, little-endian, packed.
std::vector<std::uint8_t> EncodeRequest(std::uint16_t requestKind, const TDevFilesRequestList& requests);
