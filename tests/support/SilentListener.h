#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace testing_support {

// A listening socket on 127.0.0.1 with an ephemeral port that never accepts, like that of a
// server whose process hangs: the system completes connections while its backlog has room, and
// what is sent on them waits unread in the buffers.
class SilentListener {
public:
    // receiveBuffer: SO_RCVBUF of the queued connections, to make them take less; 0 keeps the
    // system's.
    explicit SilentListener(int receiveBuffer = 0);
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t Port() const { return port_; }
    sockaddr_in Address() const;

    // Fills the backlog with connections of its own, so that a later connect is never answered:
    // the stack under Wine drops the attempts, as a filtered port does (Windows itself refuses
    // them).
    void FillBacklog();

    // Whether a connection waits to be accepted.
    bool HasWaitingConnection() const;

    // Accepts the first waiting connection and reads it until it ends or stays quiet for
    // quietMs; empty when none waits.
    std::string AcceptAndRead(unsigned quietMs);

private:
    platform::WinsockStartup winsock_{MAKEWORD(2, 2)};
    platform::UniqueSocket listener_;
    std::uint16_t port_ = 0;
    std::vector<platform::UniqueSocket> fillers_;
};

}  // namespace testing_support
