/*
 * Reads and writes the request and reply wire formats, little-endian. A reader hands the first 10
 * bytes to RequestLengthFromHeader to learn the whole request's size, then passes exactly that
 * many bytes to ParseRequest. The request kind gives the reply type and the extensions to serve,
 * and EncodeReplyHead writes the header and table once the blocks' total size is known.
 */
#include "DataServerWire.h"

namespace peers {

std::uint16_t GetU16(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended into the
    // higher bits.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t GetU32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// The Put functions overwrite in place, so the string must already reach offset plus the value's
// width.
void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t RequestLengthFromHeader(const char* header) {
    const std::uint32_t length = GetU32(header);
    const std::uint32_t count = GetU32(header + 6);
    // Example: Count 2 must come with Length 10 + 26 × 2 = 62. Any other Length, Count 0, or a
    // Count above the cap gives 0.
    if (count == 0 || count > kMaxRequestEntries) return 0;
    if (length != kRequestHeaderSize + kRequestEntrySize * count) return 0;
    return length;
}

bool ParseRequest(const std::string& raw, Request& request) {
    if (raw.size() < kRequestHeaderSize) return false;
    const std::uint32_t length = RequestLengthFromHeader(raw.data());
    // The raw bytes must be exactly one request: one byte too many or too few fails.
    if (length == 0 || raw.size() != length) return false;
    request.Length = length;
    request.Kind = GetU16(raw.data() + 4);
    request.Count = GetU32(raw.data() + 6);
    request.Entries.clear();
    for (std::uint32_t i = 0; i < request.Count; ++i) {
        const char* entry = raw.data() + kRequestHeaderSize + kRequestEntrySize * i;
        RequestEntry parsed;
        parsed.EntryLength = GetU32(entry);
        parsed.Serial = GetU32(entry + 4);
        parsed.Password.assign(entry + 8, 8);
        parsed.Date.assign(entry + 16, 6);
        parsed.Start = GetU32(entry + 22);
        request.Entries.push_back(std::move(parsed));
    }
    return true;
}

std::uint16_t ReplyTypeForKind(std::uint16_t kind) {
    if (kind == 1 || kind == 2) return 2;
    if (kind == 3 || kind == 4) return 4;
    return 0;
}

std::vector<std::string> ExtensionsForKind(std::uint16_t kind) {
    if (kind == 1 || kind == 2) return {"bin", "sbin"};
    if (kind == 3 || kind == 4) return {"route"};
    return {};
}

std::string EncodeReplyHead(std::uint16_t type, const std::vector<ReplyEntry>& entries, std::uint32_t blocksLength) {
    const std::size_t headLength = kReplyHeaderSize + kReplyEntrySize * entries.size();
    std::string head(headLength, '\0');
    // Length covers head and blocks: 3 entries and 20 block bytes give 10 + 72 + 20 = 102.
    PutU32(head, 0, static_cast<std::uint32_t>(headLength + blocksLength));
    PutU16(head, 4, type);
    PutU32(head, 6, static_cast<std::uint32_t>(entries.size()));
    std::size_t offset = kReplyHeaderSize;
    for (const ReplyEntry& entry : entries) {
        PutU32(head, offset, kReplyEntrySize);
        PutU32(head, offset + 4, entry.Serial);
        // A date shorter than 6 characters is filled with '0', and a longer one is cut to its
        // first 6.
        for (std::size_t k = 0; k < 6; ++k) head[offset + 8 + k] = k < entry.Date.size() ? entry.Date[k] : '0';
        PutU32(head, offset + 14, entry.Start);
        PutU32(head, offset + 18, entry.End);
        head[offset + 22] = static_cast<char>(entry.More);
        head[offset + 23] = static_cast<char>(entry.ExtIndex);
        offset += kReplyEntrySize;
    }
    return head;
}

}  // namespace peers
