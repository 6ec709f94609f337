/*
 * Builds the items of a request and of a reply. The request constructor takes the password from a
 * matching override, or else from the device padded with blanks. It then offers every day file of
 * each non-empty extension to one TNewestDayFile seeded with the limit, and takes Start and Date
 * from its choice. The reply constructor reads one 24-byte entry at fixed offsets, with its
 * numbers little-endian.
 */
#include "client/DevFilesRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/LittleEndian.h"
#include "client/NewestDayFile.h"
#include "platform/FileSearch.h"

namespace {

// Every file, hidden and system ones included; no folders.
constexpr DWORD kEveryFile = 0x1EF;

void FindNewestDayFile(const std::string& dataFolder, std::uint32_t serial, const char* ext,
                       TNewestDayFile& newest) {
    char relative[64];
    std::snprintf(relative, sizeof relative, "\\%07u\\%07u-??????.%s", serial, serial, ext);
    platform::FileSearch search;
    platform::TSearchRec found;
    for (bool more = search.FindFirst(dataFolder + relative, kEveryFile, found); more; more = search.FindNext(found)) {
        newest.Offer(found.Name, found.Size, ext);
    }
    // Closed after the loop, whether or not anything was found.
    search.FindClose();
}

}  // namespace

TDevFilesRequest::TDevFilesRequest(const TGSMEntry& device, const TRequestKindExt& extensions,
                                   platform::TDateTime limit, const std::string& dataFolder,
                                   const TDispPassList& dispPasswords)
    : Serial(device.Serial) {
    if (const TDispPassEntry* overrideEntry = FindDispPassEntry(Serial, dispPasswords, true)) {
        std::memcpy(Password, overrideEntry->Password, sizeof Password);
    } else {
        // Blanks first, so that a password shorter than 8 characters ends in blanks: "abc" becomes
        // "abc" plus five blanks.
        std::memset(Password, ' ', sizeof Password);
        std::memcpy(Password, device.Password.data(), std::min(device.Password.size(), sizeof Password));
    }
    TNewestDayFile newest(limit);
    for (const char* ext : extensions.Ext) {
        // An empty extension slot is not searched.
        if (*ext != '\0') FindNewestDayFile(dataFolder, Serial, ext, newest);
    }
    Start = newest.Start;
    newest.FormatDate(Date);
}

TDevFilesRequest::TDevFilesRequest(const std::uint8_t* replyEntry, const TRequestKindExt& extensions)
    : Serial(GetLE32(replyEntry + 4)),
      Start(GetLE32(replyEntry + 14)),
      End(GetLE32(replyEntry + 18)),
      More(replyEntry[22]),
      ExtIndex(replyEntry[23] != 0 && *extensions.Ext[1] != '\0' ? 1 : 0) {
    std::memcpy(Date, replyEntry + 8, sizeof Date);
    // Ext starts zeroed, and at most 5 characters are copied, so its last byte stays a terminator.
    std::strncpy(Ext, extensions.Ext[ExtIndex], sizeof Ext - 1);
}
