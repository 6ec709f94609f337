#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "BenchFigures.h"

namespace bench {

// How one plain copy or exchange ended: the clock's reading (or the seconds) when the file was
// closed, or why it failed.
struct PlainOutcome {
    double Seconds = -1;
    std::string Failure;  // empty when it succeeded
};

// The absolute yardstick: one thread sends the bytes from memory over 127.0.0.1, another
// receives them and writes every piece to the file as it comes. Seconds from the connect to the
// file closed with every byte in it. A copy that takes longer than limitSeconds is cut off.
PlainOutcome PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName,
                               double limitSeconds);

// One read of a receiver: up to wanted bytes into buffer; the count read, 0 when the peer has
// closed, negative on a failure.
using ReadSome = std::function<int(SOCKET socket, char* buffer, int wanted)>;
int PlainRecv(SOCKET socket, char* buffer, int wanted);

struct PlainReceiver {
    ReadSome Read = PlainRecv;
    bool NonBlocking = false;  // the socket's mode once the request is out
    // The buffer made before the request goes out, as only a receiver that knows the reply's
    // length in advance can; otherwise it is made once the length has come, as the client must.
    bool BufferBeforeRequest = false;
};

// The plain receiver of the client's shape against a data server on 127.0.0.1: sends the
// request, reads the reply's 4 length bytes, receives the whole reply into one fresh buffer of
// that length, then writes its bytes from skip on to the file with one call. The reply must be
// replyLength bytes. Seconds: the clock's reading when the file is closed. An exchange that takes
// longer than limitSeconds is cut off and fails.
PlainOutcome PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                           std::uint64_t skip, const std::string& fileName, const Stopwatch& clock,
                           double limitSeconds, const PlainReceiver& receiver = {});

}  // namespace bench
