#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "BenchFigures.h"

namespace bench {

// The absolute yardstick: one thread sends the bytes from memory over 127.0.0.1, another
// receives them and writes every piece to the file as it comes. Seconds from the connect to the
// file closed with every byte in it; a negative value when the copy failed.
double PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName);

// One read of a receiver: up to wanted bytes into buffer; the count read, 0 when the peer has
// closed, negative on a failure.
using ReadSome = std::function<int(SOCKET socket, char* buffer, int wanted)>;
int PlainRecv(SOCKET socket, char* buffer, int wanted);

// The plain receiver of the client's shape against a data server on 127.0.0.1: sends the
// request, receives the whole reply, replyLength bytes, into one fresh buffer, then writes its
// bytes from skip on to the file with one call. The clock's reading when the file is closed;
// negative when the reply did not come whole or the write failed.
double PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength, std::uint64_t skip,
                     const std::string& fileName, const Stopwatch& clock, const ReadSome& read = PlainRecv);

}  // namespace bench
