#include "client/ReceiveBytes.h"

namespace {

enum class WaitResult { Readable, TimedOut, Failed };

WaitResult WaitReadable(SOCKET socket, unsigned timeoutMs) {
    fd_set readSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &readSet);
    FD_SET(socket, &exceptSet);
    timeval wait;
    wait.tv_sec = static_cast<long>(timeoutMs / 1000);
    wait.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    const int ready = ::select(0, &readSet, nullptr, &exceptSet, &wait);
    if (ready == SOCKET_ERROR || FD_ISSET(socket, &exceptSet)) return WaitResult::Failed;
    return FD_ISSET(socket, &readSet) ? WaitResult::Readable : WaitResult::TimedOut;
}

}  // namespace

int ReceiveBytes(SOCKET socket, char* buffer, unsigned timeoutMs, int flags, int wanted,
                 const std::function<bool()>& terminated) {
    if (flags & MSG_PEEK) {
        if (terminated()) return 0;
        switch (WaitReadable(socket, timeoutMs)) {
            case WaitResult::Failed: return -1;
            case WaitResult::TimedOut: return 0;
            case WaitResult::Readable: break;
        }
        const int seen = ::recv(socket, buffer, wanted, MSG_PEEK);
        return seen > 0 ? seen : -1;
    }

    int count = 0;
    if (wanted <= 0) return 0;
    while (!terminated()) {
        switch (WaitReadable(socket, timeoutMs)) {
            case WaitResult::Failed: return -1;
            case WaitResult::TimedOut: return count;
            case WaitResult::Readable: break;
        }
        const int got = ::recv(socket, buffer + count, wanted - count, 0);
        if (got == SOCKET_ERROR) return -1;
        if (got == 0) return count > 0 ? count : -1;  // the peer has closed the connection
        count += got;
        if (count >= wanted) return count;
    }
    return count;
}
