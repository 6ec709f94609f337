#pragma once

#include <winsock2.h>

#include <cstdint>

#include "platform/Socket.h"

namespace exchange_tests {

// A fresh stream socket, with a send buffer of that size unless 0.
inline platform::UniqueSocket NewSocket(int sendBuffer = 0) {
    platform::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (sendBuffer > 0) {
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer),
                     sizeof sendBuffer);
    }
    return socket;
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Whether a read on a connected socket with nothing to read fails at once with WSAEWOULDBLOCK
// (non-blocking mode) rather than waiting (here at most 200 ms, so that a blocking socket
// does not hold the test).
inline bool IsNonBlocking(SOCKET socket) {
    const DWORD timeoutMs = 200;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    char byte;
    const int got = ::recv(socket, &byte, 1, 0);
    return got == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK;
}

// Terminated once that many milliseconds have passed since it was made.
class TerminatedAfter {
public:
    explicit TerminatedAfter(DWORD ms) : start_(::GetTickCount()), ms_(ms) {}
    bool operator()() const { return ::GetTickCount() - start_ >= ms_; }

private:
    DWORD start_;
    DWORD ms_;
};

}  // namespace exchange_tests
