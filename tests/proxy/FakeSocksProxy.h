#pragma once

#include "Socket.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Handle.h"
#include "platform/Lock.h"

// A SOCKS 4 or SOCKS 5 proxy on 127.0.0.1 for tests, written apart from the client's own
// negotiation: it connects on to the destination the client names and relays both ways, or
// answers a connection with scripted bytes. Each connection runs on a thread of its own.
namespace proxy_tests {

struct FakeSocksProxyOptions {
    int Version = 5;       // the protocol spoken: 4 or 5
    std::string User;      // SOCKS 5: when set, only user name and password, and only these
    std::string Password;
};

// What the proxy learned of one connection, as far as the negotiation went.
struct ProxiedConnection {
    std::string Methods;      // SOCKS 5: the methods offered
    std::string User;         // SOCKS 4 user id, SOCKS 5 user name
    std::string Password;     // SOCKS 5
    std::string Destination;  // "a.b.c.d:port", or "name:port" for a SOCKS 5 domain name
    bool Relayed = false;     // the destination was reached and the connect granted
};

class FakeSocksProxy {
public:
    explicit FakeSocksProxy(FakeSocksProxyOptions options);
    ~FakeSocksProxy();
    FakeSocksProxy(const FakeSocksProxy&) = delete;
    FakeSocksProxy& operator=(const FakeSocksProxy&) = delete;

    std::uint16_t Port() const { return port_; }

    // The next connection not yet accepted gets these bytes once its first message has come
    // (SOCKS 4: the connect request; SOCKS 5: the method offer), and is then closed.
    void QueueAnswer(std::string bytes);

    // In the order of accept.
    std::vector<ProxiedConnection> Connections() const;

private:
    void AcceptLoop();
    using Answer = std::optional<std::string>;
    void Serve(peers::SocketHandle client, std::size_t index, const Answer& answer);
    // Each leaves server connected and the connect granted, or returns false.
    bool Socks4(SOCKET client, std::size_t index, const Answer& answer, peers::SocketHandle& server);
    bool Socks5(SOCKET client, std::size_t index, const Answer& answer, peers::SocketHandle& server);
    void Relay(SOCKET client, SOCKET server);
    bool ReadExactly(SOCKET socket, std::string& bytes, std::size_t count);
    bool SendAll(SOCKET socket, const std::string& bytes);
    template <typename Change>
    void Update(std::size_t index, Change change) {
        std::lock_guard<platform::TLock> guard(lock_);
        change(connections_[index]);
    }

    peers::WinsockSession winsock_;
    const FakeSocksProxyOptions options_;
    peers::SocketHandle listener_;
    std::uint16_t port_ = 0;
    platform::KernelHandle stop_;

    mutable platform::TLock lock_;
    std::deque<std::string> answers_;
    std::vector<ProxiedConnection> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace proxy_tests
