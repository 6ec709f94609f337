#pragma once

#include <winsock2.h>

#include <cstdint>

enum class SocketWaitFor { Reading, Writing };
enum class SocketWait { Ready, TimedOut, Exceptional, Failed };

// Waits up to timeoutMs (exactly: whole seconds and the rest in microseconds) for the socket to
// be readable, or to take data (for a connecting socket: to be connected), or to show an
// exceptional condition (for a connecting socket: the connect has failed).
SocketWait WaitForSocket(SOCKET socket, SocketWaitFor what, std::uint32_t timeoutMs);
