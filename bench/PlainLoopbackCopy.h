#pragma once

#include <cstdint>
#include <string>

namespace bench {

enum class CopyShape {
    WriteEachPiece,   // every piece goes to the file as it comes
    WriteWholeAtEnd,  // everything is received into one buffer, then written with one call
};

// The yardstick for the client: one thread sends the bytes from memory over 127.0.0.1, another
// receives them and writes them to the file. Seconds from the connect to the file closed with
// every byte in it; a negative value when the copy failed.
double PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName, CopyShape shape);

// The same receiving side against a data server on 127.0.0.1: sends the request and writes the
// whole reply, replyLength bytes, to the file as it comes. Seconds from the connect to the file
// closed; negative when the reply did not come whole.
double PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                     const std::string& fileName);

}  // namespace bench
