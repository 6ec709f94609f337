#pragma once

#include <winsock2.h>

#include <cstdint>

enum class WritableWait { Writable, TimedOut, Exceptional, Failed };

// Waits up to timeoutMs for the socket to take data (for a connecting socket: to be connected)
// or to show an exceptional condition (for a connecting socket: the connect has failed).
WritableWait WaitWritable(SOCKET socket, std::uint32_t timeoutMs);
