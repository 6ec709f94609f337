#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/CompleteBlocks.h"
#include "client/DevFilesRequest.h"

// Appends the blocks of one reply after another to the day files of the data store. The client
// thread owns one for the whole poll; the data folder is its copy, taken when the poll starts.
class TDayFileWriter {
public:
    using TLogLine = std::function<void(const std::string& line)>;

    // logLine gets the line of every appended block; thousandSeparator groups its byte count.
    TDayFileWriter(std::string dataFolder, TLogLine logLine, std::string thousandSeparator);
    // With the regional thousands separator.
    TDayFileWriter(std::string dataFolder, TLogLine logLine);

    const std::string& DataFolder() const { return dataFolder_; }

    // Once per reply, when its table has been accepted: notes whether the data folder exists,
    // so that a missing one is made at most once per reply, and starts the walk of its blocks
    // at the first item.
    void BeginReply();

    // Appends the complete blocks not yet written (and in final mode the received part of the
    // first incomplete one). True when every append tried succeeded. Each call of one reply
    // resumes where the previous one left off, past the items already done with.
    bool WriteCompleteBlocks(const std::uint8_t* reply, std::uint64_t received, std::uint64_t headerLength,
                             TReplyItemList& replies, bool final);

    // Appends count bytes to the item's day file, only where the file ends exactly at the item's
    // Start, and logs the block's line. False, with nothing written, when the date is not six
    // digits, the file cannot be opened or its size is not Start; false after a short write.
    bool AppendBlock(const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count);

    bool DataFolderExists = false;

private:
    std::string dataFolder_;
    TLogLine logLine_;
    std::string thousandSeparator_;
    TBlockWalkPosition walk_;
};
