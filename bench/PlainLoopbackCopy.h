#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "BenchFigures.h"
#include "BoundedSocket.h"

namespace bench {

// How one plain copy or exchange ended: the clock's reading (or the seconds) when the file was
// closed, or why it failed.
struct PlainOutcome {
    double Seconds = -1;
    std::string Failure;  // empty when it succeeded
};

// The streaming copy's sender puts the bytes on the socket in pieces of this size.
constexpr int kStreamingSendPiece = 64 * 1024;

// The absolute yardstick: one thread sends the bytes from memory over 127.0.0.1, another
// receives them and writes every piece to the file as it comes. Seconds from the connect to the
// file closed with every byte in it. A copy that takes longer than limitSeconds is cut off.
// A sender given sendOnly stops after that many bytes and waits on its connection, as a stuck
// peer does: the limit's own test.
PlainOutcome PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName,
                               double limitSeconds,
                               std::uint64_t sendOnly = std::numeric_limits<std::uint64_t>::max());

// One read of a receiver: up to wanted bytes into buffer; the count read, 0 when the peer has
// closed, negative on a failure. A read that waits in turns looks at socket.Cut() between them.
using ReadSome = std::function<int(const BoundedSocket& socket, char* buffer, int wanted)>;
int PlainRecv(const BoundedSocket& socket, char* buffer, int wanted);

// The length of the reply's length field, its first bytes.
constexpr std::uint64_t kReplyLengthBytes = 4;
// The server alone is read through one buffer of this size, again and again.
constexpr int kCountingBufferBytes = 1 << 20;

struct PlainReceiver {
    ReadSome Read = PlainRecv;
    bool NonBlocking = false;  // the socket's mode once the request is out
    // The buffer made before the request goes out, as only a receiver that knows the reply's
    // length in advance can; otherwise it is made once the length has come, as the client must.
    bool BufferBeforeRequest = false;
    // The server alone: the reply's bytes are only counted, read again and again into one
    // buffer of kCountingBufferBytes, neither kept nor written; the file is not made.
    bool CountOnly = false;
};

// The plain receiver of the client's shape against a data server on 127.0.0.1: sends the
// request, reads the reply's length bytes, receives the whole reply into one fresh buffer of
// that length, then writes its bytes from skip on to the file with one call. The reply must be
// replyLength bytes. Seconds: the clock's reading when the file is closed (when the last byte
// is counted, for a receiver that only counts). An exchange that takes longer than
// limitSeconds is cut off and fails.
PlainOutcome PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                           std::uint64_t skip, const std::string& fileName, const Stopwatch& clock,
                           double limitSeconds, const PlainReceiver& receiver = {});

}  // namespace bench
