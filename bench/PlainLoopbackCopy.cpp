#include "PlainLoopbackCopy.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "BenchFigures.h"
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

// Writes everything the connection brings until the peer closes it (at most size bytes when
// received whole); the bytes written, or -1 on a failure.
std::int64_t ReceiveToFile(SOCKET connection, std::uint64_t size, const std::string& fileName, CopyShape shape) {
    platform::KernelHandle file(
        ::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr));
    if (!file) return -1;
    const bool whole = shape == CopyShape::WriteWholeAtEnd;
    std::unique_ptr<char[]> buffer(new char[whole ? size : kReceivePiece]);
    std::uint64_t total = 0;
    for (;;) {
        if (whole && total == size) break;
        char* into = whole ? buffer.get() + total : buffer.get();
        const int wanted = whole ? static_cast<int>(std::min<std::uint64_t>(size - total, 1u << 30)) : kReceivePiece;
        const int got = ::recv(connection, into, wanted, 0);
        if (got < 0) return -1;
        if (got == 0) break;
        if (!whole && !WriteAll(file.get(), into, static_cast<std::uint64_t>(got))) return -1;
        total += static_cast<std::uint64_t>(got);
    }
    if (whole && !WriteAll(file.get(), buffer.get(), total)) return -1;
    return static_cast<std::int64_t>(total);
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

double PlainLoopbackCopy(const char* bytes, std::uint64_t size, const std::string& fileName, CopyShape shape) {
    platform::WinsockStartup winsock(MAKEWORD(2, 2));
    if (!winsock.Started()) return -1;
    platform::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    platform::UniqueSocket sender(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sender || ::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    platform::UniqueSocket connection(::accept(listener.get(), nullptr, nullptr));
    if (!connection) return -1;

    const Stopwatch clock;
    std::atomic<std::int64_t> received{-1};
    std::atomic<double> finished{0};
    std::thread receiver([&] {
        received = ReceiveToFile(connection.get(), size, fileName, shape);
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
    if (sent != size || received != static_cast<std::int64_t>(size)) return -1;
    return finished;
}

double PlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                     const std::string& fileName) {
    platform::WinsockStartup winsock(MAKEWORD(2, 2));
    if (!winsock.Started()) return -1;
    const Stopwatch clock;
    platform::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in address = Loopback(port);
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(socket.get(), request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) {
        return -1;
    }
    const std::int64_t received = ReceiveToFile(socket.get(), replyLength, fileName, CopyShape::WriteEachPiece);
    const double seconds = clock.Seconds();
    return received == static_cast<std::int64_t>(replyLength) ? seconds : -1;
}

}  // namespace bench
