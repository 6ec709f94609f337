/*
 * Waits with select on one socket for readiness in one direction or for an exceptional condition.
 */
#include "client/SocketWait.h"

SocketWait WaitForSocket(SOCKET socket, SocketWaitFor what, std::uint32_t timeoutMs) {
    fd_set readySet;
    fd_set exceptSet;
    FD_ZERO(&readySet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &readySet);
    FD_SET(socket, &exceptSet);
    timeval wait;
    wait.tv_sec = static_cast<long>(timeoutMs / 1000);
    wait.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    const bool reading = what == SocketWaitFor::Reading;
    // One fd_set serves as either the read set or the write set; Winsock ignores select's first
    // argument.
    const int ready =
        ::select(0, reading ? &readySet : nullptr, reading ? nullptr : &readySet, &exceptSet, &wait);
    if (ready == SOCKET_ERROR) return SocketWait::Failed;
    // An exceptional condition is reported even when readiness is reported in the same call.
    if (FD_ISSET(socket, &exceptSet)) return SocketWait::Exceptional;
    return FD_ISSET(socket, &readySet) ? SocketWait::Ready : SocketWait::TimedOut;
}
