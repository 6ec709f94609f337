/*
 * Keeps the test hook in an atomic, so the exchange thread reads a hook another thread set.
 */
#include "client/ExchangeSocketHook.h"

#include <atomic>

namespace {

std::atomic<ExchangeSocketHook> hook{nullptr};

}  // namespace

void SetExchangeSocketHook(ExchangeSocketHook newHook) {
    hook = newHook;
}

void RunExchangeSocketHook(SOCKET socket) {
    if (ExchangeSocketHook current = hook.load()) current(socket);
}
