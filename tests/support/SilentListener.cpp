/*
 * Keeps a loopback listening socket that nothing accepts on except AcceptAndRead. The constructor
 * binds to an ephemeral port with a backlog of 1. FillBacklog then opens filler connections until
 * one no longer completes, after which further connects go unanswered. The fillers stay in
 * fillers_ until the listener is destroyed, so the backlog stays full.
 */
#include "support/SilentListener.h"

#include <stdexcept>

namespace testing_support {

namespace {

constexpr int kBacklog = 1;
constexpr int kMostFillers = 64;
constexpr long kFillerWaitUs = 300 * 1000;

bool Readable(SOCKET socket, long waitUs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait{waitUs / 1000000, waitUs % 1000000};
    return ::select(0, &set, nullptr, nullptr, &wait) > 0;
}

// Whether a non-blocking connect completes within the wait.
bool ConnectsWithin(SOCKET socket, const sockaddr_in& address, long waitUs) {
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    // An immediate success counts as connected; any error other than WSAEWOULDBLOCK is taken as a
    // refusal and throws.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) throw std::runtime_error("filler connect refused");
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait{waitUs / 1000000, waitUs % 1000000};
    // A finished connect shows as writability; a time-out means the backlog took no more.
    return ::select(0, nullptr, &set, nullptr, &wait) > 0;
}

}  // namespace

SilentListener::SilentListener(int receiveBuffer) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!listener_) throw std::runtime_error("silent listener: no socket");
    if (receiveBuffer > 0) {
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                     sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), kBacklog) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("silent listener cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

sockaddr_in SilentListener::Address() const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    return address;
}

void SilentListener::FillBacklog() {
    // Up to 64 fillers get 300 ms each; the first that does not connect ends filling, and if all
    // 64 connect the backlog is taken as never full.
    while (static_cast<int>(fillers_.size()) < kMostFillers) {
        fillers_.emplace_back(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!ConnectsWithin(fillers_.back().get(), Address(), kFillerWaitUs)) return;
    }
    throw std::runtime_error("silent listener: the backlog never filled");
}

bool SilentListener::HasWaitingConnection() const {
    return Readable(listener_.get(), 0);
}

std::string SilentListener::AcceptAndRead(unsigned quietMs) {
    if (!HasWaitingConnection()) return {};
    platform::UniqueSocket connection(::accept(listener_.get(), nullptr, nullptr));
    std::string received;
    char chunk[65536];
    // Each read waits up to quietMs for more; that much silence, the peer's close or an error ends
    // it, so with quietMs 200 it stops 200 ms after the last chunk.
    while (connection && Readable(connection.get(), static_cast<long>(quietMs) * 1000)) {
        const int got = ::recv(connection.get(), chunk, sizeof chunk, 0);
        if (got <= 0) break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

}  // namespace testing_support
