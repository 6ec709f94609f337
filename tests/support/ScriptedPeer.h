#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Lock.h"
#include "platform/Socket.h"

namespace testing_support {

// A TCP peer on 127.0.0.1 with an ephemeral port that serves one connection by a script:
// read so many bytes, send these bytes (also out of band), pause, close, or hold the connection
// until stopped.
class ScriptedPeer {
public:
    struct Step {
        enum class Kind { Expect, Send, SendUrgent, Pause, Close, Hold } kind;
        std::size_t count = 0;  // Expect: bytes to read; Pause: milliseconds
        std::string bytes;      // Send
    };
    static Step Expect(std::size_t count) { return {Step::Kind::Expect, count, {}}; }
    static Step Send(std::string bytes) { return {Step::Kind::Send, 0, std::move(bytes)}; }
    // Out-of-band bytes: the reader's select sees them as an exceptional condition.
    static Step SendUrgent(std::string bytes) { return {Step::Kind::SendUrgent, 0, std::move(bytes)}; }
    static Step Pause(std::size_t ms) { return {Step::Kind::Pause, ms, {}}; }
    static Step Close() { return {Step::Kind::Close, 0, {}}; }
    static Step Hold() { return {Step::Kind::Hold, 0, {}}; }

    // receiveBuffer: SO_RCVBUF of the connection, so that a pause holds up the sender at once;
    // 0 keeps the system's.
    explicit ScriptedPeer(std::vector<Step> script, int receiveBuffer = 0);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    // Every byte the peer read, in order; also what came after the script's last Expect.
    std::string Received();
    // The peer is through with its connection (the script closed it, or the other side did
    // while the script held it): Received() will not grow any more.
    bool Done() const { return done_.load(); }

    // A socket connected to the peer, non-blocking as an exchange's is once connected.
    platform::UniqueSocket Connect() const;

private:
    void Serve();
    void ServeConnection();

    platform::WinsockStartup winsock_{MAKEWORD(2, 2)};
    std::vector<Step> script_;
    platform::UniqueSocket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> done_{false};
    platform::TLock lock_;
    std::string received_;
    std::thread thread_;
};

// Bytes from a list of values 0..255, for readable scripts.
std::string Bytes(std::initializer_list<int> values);

}  // namespace testing_support
