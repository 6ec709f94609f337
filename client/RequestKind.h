#pragma once

#include <cstdint>

// What the client asks a data server for; sent in every request.
constexpr std::uint16_t rkDayData = 2;
constexpr std::uint16_t rkTrips = 4;

// The day-file extensions of a kind: index 0 is searched first, an empty one not at all.
struct TRequestKindExt {
    const char* Ext[2];
};

// Kinds 1 to 4; the others ask for nothing.
bool IsValidRequestKind(std::uint16_t kind);

// The extension pair of a kind; both empty for a kind outside 1 to 4.
const TRequestKindExt& RequestKindExt(std::uint16_t kind);
