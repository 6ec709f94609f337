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

// The test data server sends in pieces of this size too.
constexpr int kSendPiece = 64 * 1024;
constexpr int kReceivePiece = 1 << 20;

bool WriteAll(HANDLE file, const char* bytes, std::uint64_t count) {
    DWORD written = 0;
    return ::WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

// Writes every piece the connection brings until the peer closes it; the bytes written, or -1
// on a failure.
std::int64_t ReceiveToFile(SOCKET connection, const std::string& fileName) {
    platform::KernelHandle file(
        ::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr));
    if (!file) return -1;
    std::unique_ptr<char[]> buffer(new char[kReceivePiece]);
    std::uint64_t total = 0;
    for (;;) {
        const int got = ::recv(connection, buffer.get(), kReceivePiece, 0);
        if (got < 0) return -1;
        if (got == 0) break;
        if (!WriteAll(file.get(), buffer.get(), static_cast<std::uint64_t>(got))) return -1;
        total += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(total);
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

PlainOutcome Failed(std::string why) {
    return PlainOutcome{-1, std::move(why)};
}

std::string CutOff(const char* what, const Watchdog& watchdog) {
    return Text("%s cut off after its limit of %.0f s", what, watchdog.LimitSeconds());
}

}  // namespace

PlainOutcome PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName,
                               double limitSeconds) {
    platform::WinsockStartup winsock(MAKEWORD(2, 2));
    if (!winsock.Started()) return Failed("plain copy: no Winsock");
    platform::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return Failed("plain copy: no listener");
    }
    platform::UniqueSocket sender(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sender || ::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Failed("plain copy: cannot connect");
    }
    platform::UniqueSocket connection(::accept(listener.get(), nullptr, nullptr));
    if (!connection) return Failed("plain copy: nothing accepted");

    const Stopwatch clock;
    std::atomic<std::int64_t> received{-1};
    std::atomic<double> finished{0};
    const Watchdog watchdog(limitSeconds, [&] {
        ::shutdown(sender.get(), SD_BOTH);
        ::shutdown(connection.get(), SD_BOTH);
    });
    std::thread receiver([&] {
        received = ReceiveToFile(connection.get(), fileName);
        finished = clock.Seconds();
    });
    std::uint64_t sent = 0;
    while (sent < size) {
        const int piece = static_cast<int>(std::min<std::uint64_t>(kSendPiece, size - sent));
        const int result = ::send(sender.get(), bytes + sent, piece, 0);
        if (result <= 0) break;
        sent += static_cast<std::uint64_t>(result);
    }
    ::shutdown(sender.get(), SD_SEND);
    receiver.join();
    if (watchdog.Expired()) return Failed(CutOff("plain copy", watchdog));
    if (sent != size || received != static_cast<std::int64_t>(size)) return Failed("plain copy: bytes lost");
    return PlainOutcome{finished, {}};
}

int PlainRecv(SOCKET socket, char* buffer, int wanted) {
    return ::recv(socket, buffer, wanted, 0);
}

PlainOutcome PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                           std::uint64_t skip, const std::string& fileName, const Stopwatch& clock,
                           double limitSeconds, const PlainReceiver& receiver) {
    platform::WinsockStartup winsock(MAKEWORD(2, 2));
    if (skip > replyLength) return Failed("plain receiver: the block would start after the reply's end");
    if (!winsock.Started()) return Failed("plain receiver: no Winsock");
    platform::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in address = Loopback(port);
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(socket.get(), request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) {
        return Failed("plain receiver: cannot connect or send the request");
    }
    u_long nonBlocking = receiver.NonBlocking ? 1 : 0;
    if (::ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0) return Failed("plain receiver: cannot set the mode");

    std::unique_ptr<char[]> reply;
    if (receiver.BufferBeforeRequest) reply.reset(new char[replyLength]);
    char head[4];
    std::uint64_t total = 0;
    {
        const Watchdog watchdog(limitSeconds, [&] { ::shutdown(socket.get(), SD_BOTH); });
        // The reads that bring the length, then the rest into the buffer of that length; a
        // buffer made in advance takes the reply from its first byte.
        char* const into = reply ? reply.get() : head;
        while (total < sizeof head) {
            const int got = receiver.Read(socket.get(), into + total,
                                          static_cast<int>((reply ? replyLength : sizeof head) - total));
            if (got <= 0) break;
            total += static_cast<std::uint64_t>(got);
        }
        std::uint32_t length = 0;
        std::memcpy(&length, into, sizeof length);
        if (total >= sizeof head && length == replyLength) {
            if (!reply) {
                reply.reset(new char[replyLength]);
                std::memcpy(reply.get(), head, sizeof head);
            }
            while (total < replyLength) {
                const int wanted = static_cast<int>(std::min<std::uint64_t>(replyLength - total, 1u << 30));
                const int got = receiver.Read(socket.get(), reply.get() + total, wanted);
                if (got <= 0) break;
                total += static_cast<std::uint64_t>(got);
            }
        }
        if (watchdog.Expired()) return Failed(CutOff("plain receiver", watchdog));
        if (total >= sizeof head && length != replyLength) {
            return Failed(Text("plain receiver: the reply announced %lu bytes", static_cast<unsigned long>(length)));
        }
    }
    if (total < replyLength) {
        return Failed(Text("plain receiver: the reply ended after %llu of %llu bytes",
                           static_cast<unsigned long long>(total), static_cast<unsigned long long>(replyLength)));
    }
    platform::KernelHandle file(::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !WriteAll(file.get(), reply.get() + skip, replyLength - skip)) {
        return Failed("plain receiver: cannot write the file");
    }
    file.reset();
    return PlainOutcome{clock.Seconds(), {}};
}

}  // namespace bench
