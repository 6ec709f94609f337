/*
 * Runs one loopback TCP connection by a script of steps, on a worker thread. The constructor binds
 * the listener to an ephemeral port before starting the thread, so Port and Connect work as soon
 * as it returns. Serve waits for one connection, walks the script, and then keeps reading until
 * the other side closes or the destructor sets stopping_. Every byte read is appended to received_
 * under lock_, which Received copies out, and done_ is set once serving ends, whatever the reason.
 */
#include "support/ScriptedPeer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace testing_support {

ScriptedPeer::ScriptedPeer(std::vector<Step> script, int receiveBuffer) : script_(std::move(script)) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // Set before listen, so the accepted connection has it from its handshake on.
    if (listener_ && receiveBuffer > 0) {
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                     sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads back the port it took.
    address.sin_port = 0;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0) {
        // Thrown before the thread starts, so no serving thread is left behind.
        throw std::runtime_error("scripted peer cannot listen");
    }
    int length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

// Each wait in ServeConnection is a select of at most 50 ms that rechecks stopping_, so the join
// follows soon; a Pause step still sleeps out its time first.
ScriptedPeer::~ScriptedPeer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string ScriptedPeer::Received() {
    std::lock_guard<platform::TLock> guard(lock_);
    return received_;
}

platform::UniqueSocket ScriptedPeer::Connect() const {
    platform::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to the scripted peer");
    }
    // The connect runs in blocking mode, so the handshake is over before the socket turns
    // non-blocking.
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0) {
        throw std::runtime_error("cannot make the socket non-blocking");
    }
    return socket;
}

void ScriptedPeer::Serve() {
    ServeConnection();
    done_ = true;
}

void ScriptedPeer::ServeConnection() {
    // The listener is polled every 50 ms rather than blocked on in accept, so a peer destroyed
    // before anyone connects still stops.
    for (;;) {
        if (stopping_) return;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener_.get(), &set);
        timeval wait{0, 50 * 1000};
        if (::select(0, &set, nullptr, nullptr, &wait) > 0) break;
    }
    platform::UniqueSocket connection(::accept(listener_.get(), nullptr, nullptr));
    if (!connection) return;
    auto readable = [&](unsigned ms) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(connection.get(), &set);
        timeval wait{0, static_cast<long>(ms * 1000)};
        return ::select(0, &set, nullptr, nullptr, &wait) > 0;
    };
    // What has come; false once the other side has ended the connection.
    auto drain = [&] {
        char chunk[4096];
        // With a zero wait, drain takes only what has already arrived and never waits for more.
        while (readable(0)) {
            const int got = ::recv(connection.get(), chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            std::lock_guard<platform::TLock> guard(lock_);
            received_.append(chunk, got);
        }
        return true;
    };
    for (const Step& step : script_) {
        switch (step.kind) {
            case Step::Kind::Expect: {
                std::size_t left = step.count;
                // Never asks for more than is still awaited, so bytes meant for a later step stay
                // in the socket; a close or error ends the whole connection.
                while (left > 0 && !stopping_) {
                    if (!readable(50)) continue;
                    char chunk[4096];
                    const int got = ::recv(connection.get(), chunk, static_cast<int>(std::min(left, sizeof chunk)), 0);
                    if (got <= 0) return;
                    std::lock_guard<platform::TLock> guard(lock_);
                    received_.append(chunk, got);
                    left -= static_cast<std::size_t>(got);
                }
                break;
            }
            case Step::Kind::Send:
                ::send(connection.get(), step.bytes.data(), static_cast<int>(step.bytes.size()), 0);
                break;
            case Step::Kind::SendUrgent:
                ::send(connection.get(), step.bytes.data(), static_cast<int>(step.bytes.size()), MSG_OOB);
                break;
            case Step::Kind::Pause:
                ::Sleep(static_cast<DWORD>(step.count));
                break;
            case Step::Kind::Close:
                // What arrived before the close is kept; the socket closes as connection leaves
                // scope on return.
                drain();
                return;
            case Step::Kind::Hold:
                while (!stopping_) {
                    // Hold ends only on stopping, or when a drain finds the other side gone.
                    if (readable(50) && !drain()) return;
                }
                return;
        }
        if (stopping_) return;
    }
    // The script ended: keep what else comes until the other side closes or the peer stops.
    while (!stopping_) {
        if (!readable(50)) continue;
        char chunk[4096];
        const int got = ::recv(connection.get(), chunk, sizeof chunk, 0);
        if (got <= 0) return;
        std::lock_guard<platform::TLock> guard(lock_);
        received_.append(chunk, got);
    }
}

// Each value is cast to char, so {255, 1} gives two bytes.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

}  // namespace testing_support
