/*
 * Pushes a buffer through a non-blocking socket in slices, so a stop request is seen between
 * waits. A stall clock that only progress resets bounds how long the socket may take nothing.
 */
#include "client/SendBytes.h"

#include <algorithm>

#include "client/SliceWait.h"
#include "client/SocketWait.h"

namespace {

// One call never offers more than an int can count.
constexpr std::size_t kLargestPiece = 1 << 30;

}  // namespace

SendOutcome SendBytes(SOCKET socket, const char* data, std::size_t length, const std::function<bool()>& terminated,
                      const SendLimits& limits) {
    std::size_t sent = 0;
    // The stall clock starts here and restarts only when the socket takes at least one byte.
    std::uint32_t lastProgress = ::GetTickCount();
    while (sent < length) {
        if (terminated()) return SendOutcome::Terminated;
        // Each wait lasts one slice, cut short to what is left of the stall limit. For example,
        // 59800 ms without progress leaves a 200 ms slice, and 60000 ms gives 0 and fails.
        const std::uint32_t slice =
            NextSliceMs(TicksBetween(lastProgress, ::GetTickCount()), limits.StallLimitMs, limits.SliceMs);
        if (slice == 0) return SendOutcome::Failed;
        switch (WaitForSocket(socket, SocketWaitFor::Writing, slice)) {
            // A slice that times out loops back, so termination is checked and the remaining stall
            // time is worked out again.
            case SocketWait::TimedOut: continue;
            case SocketWait::Exceptional:
            case SocketWait::Failed: return SendOutcome::Failed;
            case SocketWait::Ready: break;
        }
        const int piece = static_cast<int>(std::min(length - sent, kLargestPiece));
        const int taken = ::send(socket, data + sent, piece, 0);
        if (taken == SOCKET_ERROR) {
            // A would-block after a writable wait is retried, still bounded by the stall clock.
            if (::WSAGetLastError() == WSAEWOULDBLOCK) continue;
            return SendOutcome::Failed;
        }
        // A send that takes 0 bytes leaves the stall clock running.
        if (taken > 0) {
            sent += static_cast<std::size_t>(taken);
            lastProgress = ::GetTickCount();
        }
    }
    return SendOutcome::Sent;
}
