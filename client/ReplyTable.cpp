/*
 * Reads a server reply's 10-byte header and the table of 24-byte entries that follows it. Each
 * entry is checked against the request kind and the available bytes before it becomes a request
 * item. Each entry also adds to the running end of the data blocks.
 */
#include "client/ReplyTable.h"

#include "client/LittleEndian.h"

namespace {

bool TypeAnswersKind(std::uint16_t type, std::uint16_t kind) {
    // Kinds 1 and 2 are answered by types 1 and 2, and kinds 3 and 4 by types 3 and 4; any other
    // kind is answered by no type.
    if (kind == 1 || kind == 2) return type == 1 || type == 2;
    if (kind == 3 || kind == 4) return type == 3 || type == 4;
    return false;
}

}  // namespace

TReplyHeader ReadReplyHeader(const std::uint8_t* reply) {
    // Length sits at offset 0, Type at 4 and Count at 6, all little-endian.
    return {GetLE32(reply), GetLE16(reply + 4), GetLE32(reply + 6)};
}

bool ParseReplyTable(const std::uint8_t* reply, std::uint64_t available, std::uint16_t requestKind,
                     TReplyItemList& replies, std::uint64_t& blocksEnd, bool& moreData) {
    if (available < kReplyHeaderSize) return false;
    const TReplyHeader header = ReadReplyHeader(reply);
    if (!TypeAnswersKind(header.Type, requestKind)) return false;
    // An empty table is accepted with nothing appended, leaving blocksEnd and moreData as they
    // came in.
    if (header.Count == 0) return true;
    // For example, Count 3 needs 10 + 3 × 24 = 82 bytes before any entry is read.
    if (available < ReplyHeaderLength(header.Count)) return false;

    const TRequestKindExt& extensions = RequestKindExt(requestKind);
    replies.reserve(replies.size() + header.Count);
    const std::uint8_t* entry = reply + kReplyHeaderSize;
    for (std::uint32_t i = 0; i < header.Count; ++i, entry += kReplyEntrySize) {
        // Each entry begins with its own size, which must be exactly 24.
        if (GetLE32(entry) != kReplyEntrySize) return false;
        const std::uint32_t serial = GetLE32(entry + 4);
        if (serial == 0 || serial > kMaxReplySerial) return false;
        const TDevFilesRequest& item = replies.emplace_back(entry, extensions);
        // moreData is only ever set here, never cleared.
        if (item.More != 0 && ReplyCarriesBlocks(header.Type) && item.Start <= item.End) moreData = true;
        // The difference is taken as a signed 32-bit value, and only a positive one is added; for
        // example, Start 100 and End 400 add 300.
        const auto blockLength = static_cast<std::int32_t>(item.End - item.Start);
        if (blockLength > 0) blocksEnd += static_cast<std::uint64_t>(blockLength);
    }
    return true;
}
