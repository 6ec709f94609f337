#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <functional>

enum class SendOutcome { Sent, Failed, Terminated };

struct SendLimits {
    std::uint32_t SliceMs = 500;         // how long a request to terminate can go unnoticed
    std::uint32_t StallLimitMs = 60000;  // without a byte taken by the socket
};

// Sends all length bytes, in order, as fast as the non-blocking socket (an exchange's is, from
// its connect on) takes them, without waiting for longer than one slice at a time: a request
// to terminate ends the send quietly, and a send that the socket takes nothing of for the
// stall limit fails.
SendOutcome SendBytes(SOCKET socket, const char* data, std::size_t length, const std::function<bool()>& terminated,
                      const SendLimits& limits = {});
