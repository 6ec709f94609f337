#pragma once

// Before windows.h, which would otherwise pull in the old winsock.h.
#include <winsock2.h>

#include "platform/Handle.h"

namespace platform {

// Windows Sockets started for the owner's lifetime; cleaned up only when the start succeeded.
class WinsockStartup {
public:
    explicit WinsockStartup(WORD version) : result_(::WSAStartup(version, &data_)) {}
    ~WinsockStartup() {
        if (result_ == 0) ::WSACleanup();
    }
    WinsockStartup(const WinsockStartup&) = delete;
    WinsockStartup& operator=(const WinsockStartup&) = delete;

    bool Started() const noexcept { return result_ == 0; }
    WORD GrantedVersion() const noexcept { return data_.wVersion; }

private:
    WSADATA data_{};
    int result_;
};

struct SocketTraits {
    using Value = SOCKET;
    static Value None() noexcept { return INVALID_SOCKET; }
    static bool IsFailure(Value v) noexcept { return v == INVALID_SOCKET; }
    static void Close(Value v) noexcept { ::closesocket(v); }
};

using UniqueSocket = UniqueHandle<SocketTraits>;

}  // namespace platform
