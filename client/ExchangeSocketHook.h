#pragma once

#include <winsock2.h>

// For tests only: a function run on every exchange socket right after it has been created,
// before it connects. The service never sets one. Tests shrink the socket's send buffer
// through it, so that a request of a few thousand devices fills what the system takes, as
// a far larger one does with the system's own buffers.
using ExchangeSocketHook = void (*)(SOCKET socket);

void SetExchangeSocketHook(ExchangeSocketHook hook);
void RunExchangeSocketHook(SOCKET socket);
