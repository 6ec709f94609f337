#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/LittleEndian.h"

namespace client_testing {

// One reply entry as a data server would send it.
struct ReplyEntrySpec {
    std::uint32_t Serial = 12345;
    std::string Date = "150124";  // six bytes sent as they stand
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    std::uint8_t More = 0;
    std::uint8_t ExtIndex = 0;
    std::uint32_t EntryLength = 24;
};

// Header, entries, then blocks; Length is the size of the whole buffer.
inline std::vector<std::uint8_t> BuildReply(std::uint16_t type, const std::vector<ReplyEntrySpec>& entries,
                                            const std::string& blocks = std::string()) {
    std::vector<std::uint8_t> reply(10 + 24 * entries.size());
    PutLE16(&reply[4], type);
    PutLE32(&reply[6], static_cast<std::uint32_t>(entries.size()));
    std::uint8_t* p = reply.data() + 10;
    for (const ReplyEntrySpec& entry : entries) {
        PutLE32(p, entry.EntryLength);
        PutLE32(p + 4, entry.Serial);
        for (int i = 0; i < 6; ++i) p[8 + i] = i < static_cast<int>(entry.Date.size()) ? entry.Date[i] : 0;
        PutLE32(p + 14, entry.Start);
        PutLE32(p + 18, entry.End);
        p[22] = entry.More;
        p[23] = entry.ExtIndex;
        p += 24;
    }
    reply.insert(reply.end(), blocks.begin(), blocks.end());
    PutLE32(reply.data(), static_cast<std::uint32_t>(reply.size()));
    return reply;
}

// count bytes that differ from block to block, so a misplaced offset shows.
inline std::string Pattern(std::size_t count, char seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

}  // namespace client_testing
