/*
 * Waits with select for a socket to become writable or to show an exceptional condition.
 */
#include "client/WaitWritable.h"

WritableWait WaitWritable(SOCKET socket, std::uint32_t timeoutMs) {
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &writeSet);
    FD_SET(socket, &exceptSet);
    timeval wait;
    wait.tv_sec = static_cast<long>(timeoutMs / 1000);
    wait.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    // Only the write and exception sets are passed; the exceptional result is checked first and
    // takes precedence.
    const int ready = ::select(0, nullptr, &writeSet, &exceptSet, &wait);
    if (ready == SOCKET_ERROR) return WritableWait::Failed;
    if (FD_ISSET(socket, &exceptSet)) return WritableWait::Exceptional;
    return FD_ISSET(socket, &writeSet) ? WritableWait::Writable : WritableWait::TimedOut;
}
