#pragma once

#include <winsock2.h>

#include <functional>

// The client's one read routine: every read is bounded by a wait of exactly timeoutMs, so the
// caller notices a request to terminate. Without MSG_PEEK it keeps reading while data keeps
// coming, up to wanted bytes; with MSG_PEEK it waits once and peeks once.
// Returns the bytes read (0 to wanted) or -1 (failed wait or read, exceptional condition, or a
// close before any byte; with MSG_PEEK also a close). After -1 the buffer's content is unknown.
int ReceiveBytes(SOCKET socket, char* buffer, unsigned timeoutMs, int flags, int wanted,
                 const std::function<bool()>& terminated);
