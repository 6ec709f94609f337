#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "client/DevFilesRequest.h"

// Appends count bytes of one block to the item's day file; true when all were appended.
using TAppendBlock = std::function<bool(const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count)>;

// Where the next walk of the same reply may begin: every item before Next is Written or owns no
// bytes, and Offset is where the block of item Next begins (unused while Next is 0). A default
// one begins at the first item.
struct TBlockWalkPosition {
    std::size_t Next = 0;
    std::uint64_t Offset = 0;
};

// Walks the data blocks of a reply whose first received bytes are in reply: from headerLength
// on, every item with End − Start (signed 32-bit) of 0 or more owns that many bytes, the others
// none. Every complete block not yet Written is appended and, on success, marked Written. In
// final mode the received part of the first incomplete block is appended too (it stays not
// Written); blocks after it are not touched. True when every append tried succeeded.
bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                         TReplyItemList& replies, bool final, const TAppendBlock& append);

// The same, resuming where the previous walk of this reply left position and leaving it further
// on, so that the calls of one reply together look at every item about once (a block whose
// append failed is looked at again, as it is tried again). position belongs to one reply and
// one list of items; the count received only grows from call to call.
bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                         TReplyItemList& replies, bool final, const TAppendBlock& append,
                         TBlockWalkPosition& position);
