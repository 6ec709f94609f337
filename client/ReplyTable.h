#pragma once

#include <cstdint>

#include "client/DevFilesRequest.h"

constexpr std::uint32_t kReplyHeaderSize = 10;
constexpr std::uint32_t kReplyEntrySize = 24;
constexpr std::uint32_t kMinReplyLength = 10;
constexpr std::uint32_t kMaxReplyLength = 524288000;
constexpr std::uint32_t kMaxReplySerial = 9999999;

struct TReplyHeader {
    std::uint32_t Length;
    std::uint16_t Type;
    std::uint32_t Count;
};

// The first 10 bytes of a reply.
TReplyHeader ReadReplyHeader(const std::uint8_t* reply);

// 10 + 24 × count, where the first data block begins; 64 bits, so no count wraps it.
inline std::uint64_t ReplyHeaderLength(std::uint32_t count) {
    return kReplyHeaderSize + std::uint64_t{kReplyEntrySize} * count;
}

inline bool IsValidReplyLength(std::uint32_t length) {
    return length >= kMinReplyLength && length <= kMaxReplyLength;
}

// Types 2 and 4 carry data blocks after the table.
inline bool ReplyCarriesBlocks(std::uint16_t type) {
    return type == 2 || type == 4;
}

// Accepts the table of a reply to requestKind, appending one item per entry to replies (items
// before a rejecting entry stay), adding each positive block length to blocksEnd (which enters
// as the header length) and setting moreData when an entry of a block-carrying type says the
// server has more. reply holds available bytes from its first one; a table that does not lie
// wholly within them is rejected.
bool ParseReplyTable(const std::uint8_t* reply, std::uint64_t available, std::uint16_t requestKind,
                     TReplyItemList& replies, std::uint64_t& blocksEnd, bool& moreData);
