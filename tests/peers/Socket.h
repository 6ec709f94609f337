#pragma once

// Before windows.h, which would otherwise pull in the old winsock.h.
#include <winsock2.h>

#include <stdexcept>
#include <string>

#include "platform/Handle.h"

namespace peers {

struct SocketTraits {
    using Value = SOCKET;
    static Value None() noexcept { return INVALID_SOCKET; }
    static bool IsFailure(Value v) noexcept { return v == INVALID_SOCKET; }
    static void Close(Value v) noexcept { ::closesocket(v); }
};

using SocketHandle = platform::UniqueHandle<SocketTraits>;

// One WSAStartup, undone by its owner; Winsock counts them, so every user may hold its own.
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        const int error = ::WSAStartup(MAKEWORD(2, 2), &data);
        if (error != 0) throw std::runtime_error("WSAStartup failed: " + std::to_string(error));
    }
    ~WinsockSession() { ::WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

}  // namespace peers
