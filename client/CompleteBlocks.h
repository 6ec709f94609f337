#pragma once

#include <cstdint>
#include <functional>

#include "client/DevFilesRequest.h"

// Appends count bytes of one block to the item's day file; true when all were appended.
using TAppendBlock = std::function<bool(const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count)>;

// Walks the data blocks of a reply whose first received bytes are in reply: from headerLength
// on, every item with End − Start (signed 32-bit) of 0 or more owns that many bytes, the others
// none. Every complete block not yet Written is appended and, on success, marked Written. In
// final mode the received part of the first incomplete block is appended too (it stays not
// Written); blocks after it are not touched. True when every append tried succeeded.
bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                         TReplyItemList& replies, bool final, const TAppendBlock& append);
