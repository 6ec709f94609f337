#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataServerWire.h"

// Which ranges of which day files one reply carries: the server's whole serving rule, kept
// apart from the sockets and the folders.
namespace peers {

struct StoredDayFile {
    std::string Date;  // YYMMDD, from the file's name
    std::uint8_t ExtIndex = 0;
    std::uint64_t Size = 0;
    std::string Path;
};

// One request entry together with what the store holds for its device.
struct DeviceQuery {
    std::uint32_t Serial = 0;
    std::string Date;  // as requested: DDMMYY or "??????"
    std::uint32_t Start = 0;
    bool Allowed = true;  // false when the password does not fit
    std::vector<StoredDayFile> Files;
};

struct ReplyLimits {
    std::uint64_t MaxBlock = 64ull << 20;
    std::uint64_t MaxReply = 524288000;
};

// The smallest reply limit with room for one entry and one byte of its block.
constexpr std::uint64_t kMinReplyLimit = kReplyHeaderSize + kReplyEntrySize + 1;

struct PlannedBlock {
    ReplyEntry Entry;
    std::string Path;  // the file the block is read from
};

// The ranges of one device, oldest day first and "bin" before "sbin" on the same day: on the
// requested day from Start, on later days from 0, and everything from 0 for "??????". Empty
// ranges are left out; a Date that is neither six digits nor "??????" gets nothing.
std::vector<PlannedBlock> SelectRanges(const DeviceQuery& query);

// The entries of one reply, devices in request order. A block longer than MaxBlock is cut;
// the cut entry says More and the rest of that device waits for the next request, since the
// client resumes only from its newest file. When the reply is full, its last entry says More.
std::vector<PlannedBlock> PlanReply(const std::vector<DeviceQuery>& devices, const ReplyLimits& limits);

}  // namespace peers
