/*
 * Serializes a request list into the packed little-endian request, with the header first and then
 * one entry per item.
 */
#include "client/RequestMessage.h"

#include <cstring>

#include "client/LittleEndian.h"

std::vector<std::uint8_t> EncodeRequest(std::uint16_t requestKind, const TDevFilesRequestList& requests) {
    const auto count = static_cast<std::uint32_t>(requests.size());
    // The length counts the header itself; for example, 3 items give 10 + 78 = 88 bytes.
    const std::uint32_t length = kRequestHeaderSize + kRequestEntrySize * count;
    std::vector<std::uint8_t> message(length);
    std::uint8_t* p = message.data();
    PutLE32(p, length);
    PutLE16(p + 4, requestKind);
    PutLE32(p + 6, count);
    p += kRequestHeaderSize;
    for (const auto& item : requests) {
        PutLE32(p, kRequestEntrySize);
        PutLE32(p + 4, item->Serial);
        // Password and Date are copied at their own sizes, and Start at offset 22 closes the
        // 26-byte entry.
        std::memcpy(p + 8, item->Password, sizeof item->Password);
        std::memcpy(p + 16, item->Date, sizeof item->Date);
        PutLE32(p + 22, item->Start);
        p += kRequestEntrySize;
    }
    return message;
}
