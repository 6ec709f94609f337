/*
 * Connects a socket in non-blocking mode and, if the connect is still pending, waits for it in
 * slices. Before each slice it checks the terminate request. NextSliceMs turns the time elapsed
 * and the limit into the next wait; a slice of zero means the limit is spent. A writable socket
 * ends the wait, and SO_ERROR then decides between connected and failed.
 */
#include "client/ConnectSocket.h"

#include "client/SliceWait.h"
#include "client/SocketWait.h"

namespace {

// A writable connecting socket has either connected or failed; the socket's error tells which.
bool ConnectSucceeded(SOCKET socket) {
    int error = 0;
    int length = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}

ConnectOutcome AwaitConnect(SOCKET socket, const std::function<bool()>& terminated, const ConnectLimits& limits) {
    // All slices are measured from this single start, so time spent in earlier slices counts
    // against LimitMs.
    const std::uint32_t start = ::GetTickCount();
    for (;;) {
        if (terminated()) return ConnectOutcome::Terminated;
        const std::uint32_t slice = NextSliceMs(TicksBetween(start, ::GetTickCount()), limits.LimitMs, limits.SliceMs);
        if (slice == 0) return ConnectOutcome::Failed;
        switch (WaitForSocket(socket, SocketWaitFor::Writing, slice)) {
            // A slice that ends with nothing happening loops back, so the terminate check runs at
            // least once per SliceMs.
            case SocketWait::TimedOut: continue;
            case SocketWait::Ready:
                return ConnectSucceeded(socket) ? ConnectOutcome::Connected : ConnectOutcome::Failed;
            case SocketWait::Exceptional:
            case SocketWait::Failed: return ConnectOutcome::Failed;
        }
    }
}

}  // namespace

ConnectOutcome ConnectSocket(SOCKET socket, const sockaddr_in& target, const std::function<bool()>& terminated,
                             const ConnectLimits& limits) {
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return ConnectOutcome::Failed;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return ConnectOutcome::Connected;
    }
    // WSAEWOULDBLOCK means the connect is under way and must be waited for. Any other error fails
    // at once.
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? AwaitConnect(socket, terminated, limits) : ConnectOutcome::Failed;
}
