#pragma once

#include "Socket.h"

#include <cstdint>
#include <string>

// Blocking sockets, every wait cut into short slices so that a stop event is seen at once.
namespace peers {

enum class SocketWait { Ready, TimedOut, Stopped, Failed };

// Waits up to timeoutMs for the socket to be readable (or writable); INFINITE waits until
// it is, or until stop is signalled.
SocketWait WaitForSocket(SOCKET socket, bool forWriting, HANDLE stop, DWORD timeoutMs);

// Reads one request: its 10-byte header, then the rest that its Length announces. raw gets
// every byte read. False when the peer closed first, the header is no request header, or stop.
bool ReceiveRequest(SOCKET socket, HANDLE stop, std::string& raw);

// Sends size bytes in pieces of pieceSize (0: as large as the socket takes) with pauseMs
// between them; the number of bytes sent before a failure or stop.
std::uint64_t SendPaced(SOCKET socket, const char* data, std::uint64_t size, std::uint32_t pieceSize,
                        std::uint32_t pauseMs, HANDLE stop);

// Keeps the connection open, dropping whatever comes, until the peer closes it or stop.
// True when the peer closed it.
bool HoldOpen(SOCKET socket, HANDLE stop);

// Ends the sending side and waits a little for the peer to close, so that nothing sent is
// lost to a reset.
void FinishSending(SOCKET socket, HANDLE stop);

}  // namespace peers
