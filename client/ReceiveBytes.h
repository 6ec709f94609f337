#pragma once

#include <winsock2.h>

#include <functional>

// What the reads of one socket leave for the next read: a failure that came after bytes had
// been read in the same call. The bytes are returned, and the failure is the next call's.
struct TReceiveState {
    bool FailurePending = false;
};

// The client's one read routine, on a non-blocking socket (an exchange's is, from its connect
// on). Without MSG_PEEK it reads what is at hand and keeps reading while data keeps coming, up
// to wanted bytes; only when a read finds nothing does it wait, exactly timeoutMs, for more or
// for an exceptional condition. A request to terminate is looked at before every read. With
// MSG_PEEK it waits once and peeks once.
// Returns the bytes read (0 to wanted) or -1: a failed wait or read, an exceptional condition
// seen by a wait, or a close before any byte (with MSG_PEEK also a close). A failure after
// bytes came in the same call returns those bytes and leaves the failure in state, so that the
// next call with that state returns -1 at once. After -1 the buffer's content is unknown.
int ReceiveBytes(SOCKET socket, char* buffer, unsigned timeoutMs, int flags, int wanted,
                 const std::function<bool()>& terminated, TReceiveState& state);

// One read whose caller keeps no state: a failure after bytes came is not carried further.
int ReceiveBytes(SOCKET socket, char* buffer, unsigned timeoutMs, int flags, int wanted,
                 const std::function<bool()>& terminated);
