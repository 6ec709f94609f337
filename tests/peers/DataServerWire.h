#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The data server's two messages, as the server side reads and writes them. Little-endian,
// packed; every Length counts the whole message.
namespace peers {

constexpr std::size_t kRequestHeaderSize = 10;
constexpr std::size_t kRequestEntrySize = 26;
constexpr std::size_t kReplyHeaderSize = 10;
constexpr std::size_t kReplyEntrySize = 24;
// More than any client sends in one exchange; a larger Count is taken as garbage.
constexpr std::uint32_t kMaxRequestEntries = 100000;

struct RequestEntry {
    std::uint32_t EntryLength = 0;
    std::uint32_t Serial = 0;
    std::string Password;  // 8 bytes as sent
    std::string Date;      // 6 bytes as sent: DDMMYY or "??????"
    std::uint32_t Start = 0;
};

struct Request {
    std::uint32_t Length = 0;
    std::uint16_t Kind = 0;
    std::uint32_t Count = 0;
    std::vector<RequestEntry> Entries;
};

struct ReplyEntry {
    std::uint32_t Serial = 0;
    std::string Date;  // DDMMYY
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    std::uint8_t More = 0;
    std::uint8_t ExtIndex = 0;
};

std::uint16_t GetU16(const char* bytes);
std::uint32_t GetU32(const char* bytes);
void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value);
void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value);

// The whole request's length read from its first 10 bytes, or 0 when they are no request
// header (Length other than 10 + 26 x Count, Count 0 or above kMaxRequestEntries).
std::uint32_t RequestLengthFromHeader(const char* header);

// False unless raw is exactly one whole request. Kind and EntryLength are taken as sent.
bool ParseRequest(const std::string& raw, Request& request);

// Reply type 2 for the day-data kinds 1 and 2, 4 for the trip kinds 3 and 4, 0 for others.
std::uint16_t ReplyTypeForKind(std::uint16_t kind);

// The day-file extensions of a kind in ExtIndex order; none for an unknown kind.
std::vector<std::string> ExtensionsForKind(std::uint16_t kind);

// Header and table of a reply whose blocks, blocksLength bytes in all, follow the table.
std::string EncodeReplyHead(std::uint16_t type, const std::vector<ReplyEntry>& entries, std::uint32_t blocksLength);

}  // namespace peers
