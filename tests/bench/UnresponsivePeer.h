#pragma once

#include <winsock2.h>

#include <cstdint>
#include <thread>

#include "platform/Handle.h"
#include "platform/Socket.h"

// A peer on 127.0.0.1 for one connection that stops answering: it accepts, reads the request,
// sends the first sendBytes of a reply of replyLength bytes (its length first), and from then on
// does nothing with the connection, whatever the other side does: reads nothing, closes
// nothing, until it is stopped. Only a limit that ends the other side's blocked calls itself
// ends them.
class UnresponsivePeer {
public:
    UnresponsivePeer(std::uint32_t replyLength, std::uint32_t sendBytes);
    ~UnresponsivePeer();
    UnresponsivePeer(const UnresponsivePeer&) = delete;
    UnresponsivePeer& operator=(const UnresponsivePeer&) = delete;

    std::uint16_t Port() const { return port_; }
    // Ends the peer's thread wherever it waits (for a connection, the request or room to send:
    // every wait is sliced and sees the stop) and closes the connection, which ends a receiver
    // that its limit did not end.
    void Stop();

private:
    void Serve();

    platform::WinsockStartup winsock_{MAKEWORD(2, 2)};
    const std::uint32_t replyLength_;
    const std::uint32_t sendBytes_;
    platform::UniqueSocket listener_;
    std::uint16_t port_ = 0;
    platform::KernelHandle stop_;
    std::thread thread_;
};
