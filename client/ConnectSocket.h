#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>

enum class ConnectOutcome { Connected, Failed, Terminated };

struct ConnectLimits {
    std::uint32_t SliceMs = 500;    // how long a request to terminate can go unnoticed
    std::uint32_t LimitMs = 60000;  // the whole connect, unless the system gives up first
};

// Connects the socket without blocking the thread for longer than one slice: a request to
// terminate ends the attempt quietly, and an attempt that is neither answered nor given up by
// the system within the limit fails. The socket stays non-blocking: the exchange sends and
// reads through calls that wait only when the socket would block.
ConnectOutcome ConnectSocket(SOCKET socket, const sockaddr_in& target, const std::function<bool()>& terminated,
                             const ConnectLimits& limits = {});
