#pragma once

#include <winsock2.h>

#include <utility>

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

// Move-only owner of a socket.
class UniqueSocket {
public:
    UniqueSocket() noexcept = default;
    explicit UniqueSocket(SOCKET socket) noexcept : socket_(socket) {}
    ~UniqueSocket() { reset(); }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;
    UniqueSocket(UniqueSocket&& other) noexcept : socket_(other.release()) {}
    UniqueSocket& operator=(UniqueSocket&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    SOCKET get() const noexcept { return socket_; }
    explicit operator bool() const noexcept { return socket_ != INVALID_SOCKET; }
    SOCKET release() noexcept { return std::exchange(socket_, INVALID_SOCKET); }
    void reset(SOCKET socket = INVALID_SOCKET) noexcept {
        SOCKET old = std::exchange(socket_, socket);
        if (old != INVALID_SOCKET) ::closesocket(old);
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace platform
