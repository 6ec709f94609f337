#pragma once

#include <winsock2.h>

// A socket switched to non-blocking mode for the owner's lifetime, so that a connect or a send
// can be waited for in slices; blocking again afterwards, as the reads and the proxy
// negotiation expect it.
class NonBlockingMode {
public:
    explicit NonBlockingMode(SOCKET socket) : socket_(socket), active_(Switch(socket, true)) {}
    ~NonBlockingMode() { Restore(); }
    NonBlockingMode(const NonBlockingMode&) = delete;
    NonBlockingMode& operator=(const NonBlockingMode&) = delete;

    bool Active() const noexcept { return active_; }

    // Blocking again; false when the socket could not be switched back.
    bool Restore() {
        if (!active_) return true;
        active_ = false;
        return Switch(socket_, false);
    }

private:
    static bool Switch(SOCKET socket, bool nonBlocking) {
        u_long mode = nonBlocking ? 1 : 0;
        return ::ioctlsocket(socket, FIONBIO, &mode) == 0;
    }

    SOCKET socket_;
    bool active_;
};
