#pragma once

#include <winsock2.h>

#include <functional>

namespace platform {

// recv of Windows Sockets as the client reads through it. It goes to the system unless a test
// has put a call of its own in place: Wine reports a reset connection as a clean close, so a
// test that needs a read to fail as it fails on Windows fills this seam.
int Recv(SOCKET socket, char* buffer, int length, int flags);

using RecvCall = std::function<int(SOCKET socket, char* buffer, int length, int flags)>;

// Puts a call in place of the system's recv for its lifetime. Made and dropped while no other
// thread reads through Recv; one at a time.
class ScopedRecvCall {
public:
    explicit ScopedRecvCall(RecvCall call);
    ~ScopedRecvCall();
    ScopedRecvCall(const ScopedRecvCall&) = delete;
    ScopedRecvCall& operator=(const ScopedRecvCall&) = delete;
};

}  // namespace platform
