#pragma once

// Before windows.h, which would otherwise pull in the old winsock.h.
#include <winsock2.h>

#include <stdexcept>
#include <string>

#include "platform/Socket.h"

namespace peers {

using SocketHandle = platform::UniqueSocket;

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
