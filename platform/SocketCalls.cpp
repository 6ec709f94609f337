/*
 * Recv calls the replacement installed by a ScopedRecvCall when there is one and the system's recv
 * otherwise.
 */
#include "platform/SocketCalls.h"

#include <utility>

namespace platform {

namespace {

RecvCall& Replacement() {
    static RecvCall call;
    return call;
}

}  // namespace

int Recv(SOCKET socket, char* buffer, int length, int flags) {
    const RecvCall& replacement = Replacement();
    if (replacement) return replacement(socket, buffer, length, flags);
    return ::recv(socket, buffer, length, flags);
}

ScopedRecvCall::ScopedRecvCall(RecvCall call) {
    Replacement() = std::move(call);
}

ScopedRecvCall::~ScopedRecvCall() {
    // Clearing rather than restoring the previous call means scopes do not nest: one at a time.
    Replacement() = nullptr;
}

}  // namespace platform
