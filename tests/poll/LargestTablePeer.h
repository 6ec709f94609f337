#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Socket.h"

// A data server on 127.0.0.1 that answers one request with a type 2 reply of the given length
// whose table announces as many entries as fit in it, each one of a valid serial and without a
// block (End below Start). The reply is sent in pieces made as they go, so that the peer holds
// almost nothing of it: the memory of the process is the client's.
class LargestTablePeer {
public:
    static constexpr std::uint16_t kReplyType = 2;

    explicit LargestTablePeer(std::uint32_t replyLength);
    ~LargestTablePeer();
    LargestTablePeer(const LargestTablePeer&) = delete;
    LargestTablePeer& operator=(const LargestTablePeer&) = delete;

    std::uint16_t Port() const { return port_; }
    // (length − 10) / 24: the entries the table announces.
    std::uint32_t Count() const { return count_; }
    // Whether every byte of the reply has gone out.
    bool SentWhole() const { return sentWhole_.load(); }

private:
    void Serve();

    platform::WinsockStartup winsock_{MAKEWORD(2, 2)};
    std::uint32_t length_;
    std::uint32_t count_;
    platform::UniqueSocket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> sentWhole_{false};
    std::thread thread_;
};
