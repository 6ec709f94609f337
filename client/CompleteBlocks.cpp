#include "client/CompleteBlocks.h"

bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                         TReplyItemList& replies, bool final, const TAppendBlock& append) {
    bool result = true;
    // 64 bits: the offset stays below 2^63 for any table that fits a reply, so it never wraps
    // back into the received bytes.
    std::uint64_t offset = headerLength;
    for (TDevFilesRequest& item : replies) {
        const auto length = static_cast<std::int32_t>(item.End - item.Start);
        if (length < 0) continue;
        if (!item.Written) {
            const std::int64_t available = static_cast<std::int64_t>(received) - static_cast<std::int64_t>(offset);
            if (length <= available) {
                if (append(item, reply + offset, static_cast<std::uint32_t>(length))) {
                    item.Written = 1;
                } else {
                    result = false;
                }
            } else if (final && available > 0) {
                if (!append(item, reply + offset, static_cast<std::uint32_t>(available))) result = false;
            }
        }
        offset += static_cast<std::uint64_t>(length);
    }
    return result;
}
