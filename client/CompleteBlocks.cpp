#include "client/CompleteBlocks.h"

bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                         TReplyItemList& replies, bool final, const TAppendBlock& append) {
    TBlockWalkPosition fromTheFirstItem;
    return WriteCompleteBlocks(reply, received, headerLength, replies, final, append, fromTheFirstItem);
}

bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                         TReplyItemList& replies, bool final, const TAppendBlock& append,
                         TBlockWalkPosition& position) {
    if (position.Next > replies.size()) position = TBlockWalkPosition{};
    bool result = true;
    // 64 bits: the offset stays below 2^63 for any table that fits a reply, so it never wraps
    // back into the received bytes.
    std::uint64_t offset = position.Next == 0 ? headerLength : position.Offset;
    // Whether every item walked so far is done with, so that the next walk may begin after it.
    bool settled = true;
    for (std::size_t index = position.Next; index < replies.size(); ++index) {
        TDevFilesRequest& item = replies[index];
        const auto length = static_cast<std::int32_t>(item.End - item.Start);
        if (length >= 0) {
            if (!item.Written) {
                const std::int64_t available = static_cast<std::int64_t>(received) - static_cast<std::int64_t>(offset);
                if (length > available) {
                    // The first incomplete block: every later one begins beyond the bytes received.
                    if (final && available > 0 &&
                        !append(item, reply + offset, static_cast<std::uint32_t>(available))) {
                        result = false;
                    }
                    break;
                }
                if (append(item, reply + offset, static_cast<std::uint32_t>(length))) {
                    item.Written = 1;
                } else {
                    result = false;
                }
            }
            offset += static_cast<std::uint64_t>(length);
            settled = settled && item.Written;
        }
        if (settled) position = TBlockWalkPosition{index + 1, offset};
    }
    return result;
}
