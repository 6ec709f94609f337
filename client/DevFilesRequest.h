#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/RequestKind.h"
#include "platform/DateTime.h"
#include "service/DeviceRecords.h"

// One device of a request, or one entry of a reply.
struct TDevFilesRequest {
    TDevFilesRequest() = default;

    // A request item: the device's password (its override from dispPasswords when there is one)
    // and the day and size of its newest local day file of either extension no older than
    // limit (0 for none), found under dataFolder.
    TDevFilesRequest(const TGSMEntry& device, const TRequestKindExt& extensions, platform::TDateTime limit,
                     const std::string& dataFolder, const TDispPassList& dispPasswords);

    // A reply item from one 24-byte reply entry.
    TDevFilesRequest(const std::uint8_t* replyEntry, const TRequestKindExt& extensions);

    std::uint32_t Serial = 0;
    char Password[8] = {};  // padded with blanks, no terminator
    char Date[6] = {};      // DDMMYY or "??????", no terminator
    char Ext[6] = {};       // zero-terminated
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    std::uint8_t More = 0;
    std::uint8_t ExtIndex = 0;
    std::uint8_t Written = 0;
};

using TDevFilesRequestList = std::vector<std::unique_ptr<TDevFilesRequest>>;

// The items of a reply, held by value in one array: a server may announce millions of entries,
// and an item of its own allocation would cost several times its 24-byte entry.
using TReplyItemList = std::vector<TDevFilesRequest>;
