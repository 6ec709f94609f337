/*
 * Stores a reply's data blocks in day files, one folder per device under the data folder.
 * BeginReply must run before the reply's first WriteCompleteBlocks: it resets the walk position
 * that the shared block walker resumes from and checks the folder again. The walker calls
 * AppendBlock for each block to be written. AppendBlock appends only when the file already ends
 * exactly at the block's Start, and then passes a line with the appended count to the log
 * callback.
 */
#include "client/DayFileWriter.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "client/BlockLogLine.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "platform/RegionalSettings.h"

namespace {

bool IsSixDigits(const char* date) {
    for (int i = 0; i < 6; ++i) {
        if (date[i] < '0' || date[i] > '9') return false;
    }
    return true;
}

// The file's size, the position reached at its end; false when it cannot be learned.
bool SeekToEnd(HANDLE file, std::uint64_t& size) {
    LONG high = 0;
    ::SetLastError(NO_ERROR);
    const DWORD low = ::SetFilePointer(file, 0, &high, FILE_END);
    // INVALID_SET_FILE_POINTER is also a valid low half of a large size, so only the error cleared
    // just before tells a failure apart.
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
    // high is widened through DWORD so that a negative LONG is not sign-extended. For example,
    // high 1 and low 0 give 4294967296.
    size = (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
    return true;
}

}  // namespace

TDayFileWriter::TDayFileWriter(std::string dataFolder, TLogLine logLine, std::string thousandSeparator)
    : dataFolder_(std::move(dataFolder)), logLine_(std::move(logLine)), thousandSeparator_(std::move(thousandSeparator)) {}

TDayFileWriter::TDayFileWriter(std::string dataFolder, TLogLine logLine)
    : TDayFileWriter(std::move(dataFolder), std::move(logLine), platform::ThousandSeparator()) {}

void TDayFileWriter::BeginReply() {
    DataFolderExists = platform::DirectoryExists(dataFolder_);
    // Without this reset, a position left over from the previous reply would skip items of the new
    // list.
    walk_ = TBlockWalkPosition{};
}

bool TDayFileWriter::WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received,
                                         std::uint64_t headerLength, TReplyItemList& replies, bool final) {
    return ::WriteCompleteBlocks(reply, received, headerLength, replies, final,
                                 [this](const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count) {
                                     return AppendBlock(item, bytes, count);
                                 },
                                 walk_);
}

bool TDayFileWriter::AppendBlock(const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count) {
    // The data folder is created on the first block of a reply that needs it, so a reply with
    // nothing to store leaves no folder behind.
    if (!DataFolderExists) {
        platform::CreateDir(dataFolder_);
        DataFolderExists = true;
    }
    char name[64];
    // Pads the serial to seven digits, so 12345 becomes the folder "\0012345".
    std::snprintf(name, sizeof name, "\\%07u", item.Serial);
    const std::string deviceFolder = dataFolder_ + name;
    if (!platform::DirectoryExists(deviceFolder)) platform::CreateDir(deviceFolder);

    // The date becomes part of a path: only digits may.
    const char* d = item.Date;
    if (!IsSixDigits(d)) return false;
    // strnlen stops at the field's size, so an Ext that fills its array without a terminator still
    // gives a bounded string.
    const std::string ext(item.Ext, ::strnlen(item.Ext, sizeof item.Ext));
    // The date arrives as DDMMYY and is written as YYMMDD, so "150124" gives "0012345-240115.ext".
    std::snprintf(name, sizeof name, "\\%07u-%c%c%c%c%c%c.%s", item.Serial, d[4], d[5], d[2], d[3], d[0], d[1],
                  ext.c_str());
    const std::string fileName = deviceFolder + name;

    // Others may read meanwhile; nobody else may write. A missing file is created empty.
    platform::KernelHandle file(::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // The whole 64-bit size: a file of 4 GiB or more never ends at a 32-bit Start.
    std::uint64_t size = 0;
    // Appending only at the file's exact end means a block is never written twice and never after
    // a gap. A refused block counts as failed and is tried again by a later walk.
    if (!SeekToEnd(file.get(), size) || size != item.Start) return false;
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes, count, &written, nullptr) || written != count) return false;
    file.reset();

    // count is the number of bytes actually appended. In final mode this can be only the received
    // part of an incomplete block.
    if (logLine_) logLine_(FormatBlockLine(item.Serial, item.Date, count, thousandSeparator_));
    return true;
}
