#include "PlainLoopbackCopy.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "BenchFigures.h"
#include "Watchdog.h"
#include "platform/Handle.h"
#include "platform/Socket.h"

namespace bench {

namespace {

// Each recv of the copy's receiver asks for up to 1 MiB.
constexpr int kReceivePiece = 1 << 20;

bool WriteAll(HANDLE file, const char* bytes, std::uint64_t count) {
    DWORD written = 0;
    // One WriteFile call; true only when it reports every byte written.
    return ::WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

// Writes every piece the connection brings until the peer closes it; the bytes written, or -1
// on a failure or a cut-off.
std::int64_t ReceiveToFile(const BoundedSocket& connection, const std::string& fileName) {
    // CREATE_ALWAYS starts from an empty file; FILE_SHARE_READ lets other handles read it while it
    // is written.
    platform::KernelHandle file(
        ::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr));
    if (!file) return -1;
    std::unique_ptr<char[]> buffer(new char[kReceivePiece]);
    std::uint64_t total = 0;
    // Cut() is checked before every recv, as BoundedSocket requires; a recv that was blocked when
    // the cut came fails and returns -1 below.
    while (!connection.Cut()) {
        const int got = ::recv(connection.get(), buffer.get(), kReceivePiece, 0);
        if (got < 0) return -1;
        // 0 is the sender's shutdown(SD_SEND) after its last byte: the copy is complete.
        if (got == 0) return static_cast<std::int64_t>(total);
        if (!WriteAll(file.get(), buffer.get(), static_cast<std::uint64_t>(got))) return -1;
        total += static_cast<std::uint64_t>(got);
    }
    // Reached only after a cut-off.
    return -1;
}

sockaddr_in Loopback(std::uint16_t port) {
    // Port 0 lets bind choose a free port, which getsockname then reads back into the same
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

PlainOutcome Failed(std::string why) {
    // Seconds of -1 marks the outcome as failed.
    return PlainOutcome{-1, std::move(why)};
}

std::string CutOff(const char* what, const Watchdog& watchdog) {
    // Example: "plain copy cut off after its limit of 180 s".
    return Text("%s cut off after its limit of %.0f s", what, watchdog.LimitSeconds());
}

// Reads into the room of into until at least until bytes are there, or the peer closes, a read
// fails or the socket is cut off; every read may take all of the room that is left.
std::uint64_t ReadUntil(const BoundedSocket& socket, const ReadSome& read, char* into, std::uint64_t room,
                        std::uint64_t until, std::uint64_t total) {
    while (total < until && !socket.Cut()) {
        // Each read may fill all the room left, capped at 1 GiB so the count fits an int; with
        // head as the room (4 bytes), no body byte is ever read into it.
        const int wanted = static_cast<int>(std::min<std::uint64_t>(room - total, 1u << 30));
        const int got = read(socket, into + total, wanted);
        // A close (0) or a failure ends the loop with what arrived; callers judge total against
        // what they expected.
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
    }
    return total;
}

}  // namespace

PlainOutcome PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName,
                               double limitSeconds, std::uint64_t sendOnly) {
    platform::WinsockStartup winsock(MAKEWORD(2, 2));
    if (!winsock.Started()) return Failed("plain copy: no Winsock");
    platform::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    // A backlog of 1 is enough for the single connect below, which completes before accept is
    // called.
    if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return Failed("plain copy: no listener");
    }
    BoundedSocket sender(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sender || ::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Failed("plain copy: cannot connect");
    }
    // The accepted end is the receiving side; sender and connection are the two ends of one
    // loopback connection.
    BoundedSocket connection(::accept(listener.get(), nullptr, nullptr));
    if (!connection) return Failed("plain copy: nothing accepted");

    // Started after the pair is connected, so setup is not timed.
    const Stopwatch clock;
    std::atomic<std::int64_t> received{-1};
    std::atomic<double> finished{0};
    // Declared after both sockets, so it is destroyed before them; cutting both ends both the
    // blocking send here and the blocking recv on the receiver thread.
    const Watchdog watchdog(limitSeconds, [&] {
        sender.CutOff();
        connection.CutOff();
    });
    std::thread receiver([&] {
        received = ReceiveToFile(connection, fileName);
        // ReceiveToFile has closed its file handle by the time it returns, so this reading
        // includes the close.
        finished = clock.Seconds();
    });
    // Without sendOnly this is size; with it, sending stops early to imitate a stuck peer.
    const std::uint64_t toSend = std::min(size, sendOnly);
    std::uint64_t sent = 0;
    while (sent < toSend && !sender.Cut()) {
        const int piece = static_cast<int>(std::min<std::uint64_t>(kStreamingSendPiece, toSend - sent));
        const int result = ::send(sender.get(), bytes + sent, piece, 0);
        // A failed send, including one on the cut socket, ends sending; the count check below
        // reports it.
        if (result <= 0) break;
        sent += static_cast<std::uint64_t>(result);
    }
    // True only when sendOnly stopped the sending short, not after a failed send, which leaves
    // sent below toSend.
    if (sent < size && sent == toSend && !sender.Cut()) {
        // Stuck: the receiver never writes, so only the cut-off ends this read.
        char nothing;
        ::recv(sender.get(), &nothing, 1, 0);
    }
    // The half-close gives the receiver its recv of 0; after a cut the socket is already closed.
    if (!sender.Cut()) ::shutdown(sender.get(), SD_SEND);
    receiver.join();
    // The expiry is checked first so that a cut-off reports the limit rather than lost bytes.
    if (watchdog.Expired()) return Failed(CutOff("plain copy", watchdog));
    // Both sides must account for every byte: the sender's count and the receiver's file total.
    if (sent != size || received != static_cast<std::int64_t>(size)) return Failed("plain copy: bytes lost");
    return PlainOutcome{finished, {}};
}

int PlainRecv(const BoundedSocket& socket, char* buffer, int wanted) {
    // The default read: one recv, blocking or not depending on the socket's mode.
    return ::recv(socket.get(), buffer, wanted, 0);
}

PlainOutcome PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                           std::uint64_t skip, const std::string& fileName, const Stopwatch& clock,
                           double limitSeconds, const PlainReceiver& receiver) {
    platform::WinsockStartup winsock(MAKEWORD(2, 2));
    // skip is where the written part of the reply begins, so it cannot pass the reply's end.
    if (skip > replyLength) return Failed("plain receiver: the block would start after the reply's end");
    if (!winsock.Started()) return Failed("plain receiver: no Winsock");
    // Counting reuses one 1 MiB buffer; a buffer made in advance holds the whole reply; otherwise
    // the buffer stays empty until the length arrives.
    std::unique_ptr<char[]> reply;
    if (receiver.CountOnly) {
        reply.reset(new char[kCountingBufferBytes]);
    } else if (receiver.BufferBeforeRequest) {
        reply.reset(new char[replyLength]);
    }
    BoundedSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket) return Failed("plain receiver: no socket");

    char head[kReplyLengthBytes];
    std::uint64_t total = 0;
    double counted = -1;
    {
        // The watchdog's scope covers the network part only; the file write after it is not
        // limited, and the socket, declared earlier, outlives the watchdog.
        const Watchdog watchdog(limitSeconds, [&] { socket.CutOff(); });
        const sockaddr_in address = Loopback(port);
        // The whole request must go out in one send; a short send fails like a refused connect.
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::send(socket.get(), request.data(), static_cast<int>(request.size()), 0) !=
                static_cast<int>(request.size())) {
            if (watchdog.Expired()) return Failed(CutOff("plain receiver", watchdog));
            return Failed("plain receiver: cannot connect or send the request");
        }
        // The mode is set only after the request is out, so connect and the request's send are
        // always blocking.
        u_long nonBlocking = receiver.NonBlocking ? 1 : 0;
        if (::ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0) {
            return Failed("plain receiver: cannot set the mode");
        }

        if (receiver.CountOnly) {
            // The length comes in the first read, whose bytes are counted as every other's.
            while (total < replyLength && !socket.Cut()) {
                const int wanted = static_cast<int>(std::min<std::uint64_t>(replyLength - total, kCountingBufferBytes));
                const int got = receiver.Read(socket, reply.get(), wanted);
                if (got <= 0) break;
                if (total < kReplyLengthBytes) {
                    const std::uint64_t headBytes = std::min<std::uint64_t>(kReplyLengthBytes - total, got);
                    std::memcpy(head + total, reply.get(), headBytes);
                }
                total += static_cast<std::uint64_t>(got);
            }
            // Read even when the loop stopped short; the length and total checks below decide
            // whether it counts.
            counted = clock.Seconds();
        } else {
            // The reads that bring the length, then the rest into the buffer of that length; a
            // buffer made in advance takes the reply from its first byte.
            char* const into = reply ? reply.get() : head;
            // A buffer made in advance takes bytes up to the reply's length from its first read;
            // head alone stops at the 4-byte length field.
            const std::uint64_t room = reply ? replyLength : kReplyLengthBytes;
            total = ReadUntil(socket, receiver.Read, into, room, kReplyLengthBytes, 0);
            std::uint32_t length = 0;
            // The length field is taken in the machine's byte order.
            std::memcpy(&length, into, sizeof length);
            // Only a full, matching length goes on to the body; a short or wrong one is reported
            // after the watchdog's scope.
            if (total >= kReplyLengthBytes && length == replyLength) {
                if (!reply) {
                    reply.reset(new char[replyLength]);
                    // The 4 length bytes already read become the start of the fresh buffer, and
                    // reading continues from total = 4.
                    std::memcpy(reply.get(), head, kReplyLengthBytes);
                }
                total = ReadUntil(socket, receiver.Read, reply.get(), replyLength, replyLength, total);
            }
            // Keeps head holding the length in every path, so the check below reads it the same
            // way.
            if (reply) std::memcpy(head, reply.get(), kReplyLengthBytes);
        }
        if (watchdog.Expired()) return Failed(CutOff("plain receiver", watchdog));
    }
    std::uint32_t length = 0;
    std::memcpy(&length, head, sizeof length);
    // Checked only when all 4 length bytes arrived; fewer leads to the short-reply failure below.
    if (total >= kReplyLengthBytes && length != replyLength) {
        return Failed(Text("plain receiver: the reply announced %lu bytes", static_cast<unsigned long>(length)));
    }
    if (total < replyLength) {
        return Failed(Text("plain receiver: the reply ended after %llu of %llu bytes",
                           static_cast<unsigned long long>(total), static_cast<unsigned long long>(replyLength)));
    }
    // Counting ends here: no file is made, and the time is when the last byte was counted.
    if (receiver.CountOnly) return PlainOutcome{counted, {}};
    platform::KernelHandle file(::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // OPEN_ALWAYS opens or creates the file; the block alone, from skip to the reply's end, goes
    // in with one write.
    if (!file || !WriteAll(file.get(), reply.get() + skip, replyLength - skip)) {
        return Failed("plain receiver: cannot write the file");
    }
    // Closed before the clock is read, so the seconds include the close.
    file.reset();
    return PlainOutcome{clock.Seconds(), {}};
}

}  // namespace bench
