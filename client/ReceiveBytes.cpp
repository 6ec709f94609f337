#include "client/ReceiveBytes.h"

#include "client/SocketWait.h"
#include "platform/SocketCalls.h"

namespace {

enum class WaitResult { Readable, TimedOut, Failed };

// An exceptional condition fails a read as a failed wait does.
WaitResult WaitReadable(SOCKET socket, unsigned timeoutMs) {
    switch (WaitForSocket(socket, SocketWaitFor::Reading, timeoutMs)) {
        case SocketWait::Ready: return WaitResult::Readable;
        case SocketWait::TimedOut: return WaitResult::TimedOut;
        case SocketWait::Exceptional:
        case SocketWait::Failed: break;
    }
    return WaitResult::Failed;
}

}  // namespace

int ReceiveBytes(SOCKET socket, char* buffer, unsigned timeoutMs, int flags, int wanted,
                 const std::function<bool()>& terminated, TReceiveState& state) {
    if (state.FailurePending) return -1;
    if (flags & MSG_PEEK) {
        if (terminated()) return 0;
        switch (WaitReadable(socket, timeoutMs)) {
            case WaitResult::Failed: return -1;
            case WaitResult::TimedOut: return 0;
            case WaitResult::Readable: break;
        }
        const int seen = platform::Recv(socket, buffer, wanted, MSG_PEEK);
        return seen > 0 ? seen : -1;
    }

    // A failure after bytes have come keeps them: the caller counts them, and the failure is
    // the next call's.
    int count = 0;
    auto failed = [&] {
        if (count == 0) return -1;
        state.FailurePending = true;
        return count;
    };
    if (wanted <= 0) return 0;
    // While the stream runs every read finds bytes at hand: no wait comes between two of them,
    // since under Wine any call there costs as much as the read. The wait comes only once a
    // read finds nothing.
    while (!terminated()) {
        const int got = platform::Recv(socket, buffer + count, wanted - count, 0);
        if (got > 0) {
            count += got;
            if (count >= wanted) return count;
            continue;
        }
        if (got == 0) return count > 0 ? count : -1;  // the peer has closed the connection
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return failed();
        switch (WaitReadable(socket, timeoutMs)) {
            case WaitResult::Failed: return failed();
            case WaitResult::TimedOut: return count;
            case WaitResult::Readable: break;
        }
    }
    return count;
}

int ReceiveBytes(SOCKET socket, char* buffer, unsigned timeoutMs, int flags, int wanted,
                 const std::function<bool()>& terminated) {
    TReceiveState state;
    return ReceiveBytes(socket, buffer, timeoutMs, flags, wanted, terminated, state);
}
