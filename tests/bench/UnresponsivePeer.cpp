#include "UnresponsivePeer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "SocketIo.h"

namespace {

// Waits until the socket is readable; false once stop is signalled or the socket has failed.
bool WaitReadable(SOCKET socket, HANDLE stop) {
    return peers::WaitForSocket(socket, false, stop, INFINITE) == peers::SocketWait::Ready;
}

// The listener is non-blocking: a connection that select saw and that its peer took back
// before the accept (a receiver cut off at once) sends it back to waiting instead of blocking
// it where the stop cannot reach.
SOCKET AcceptOne(SOCKET listener, HANDLE stop) {
    while (WaitReadable(listener, stop)) {
        const SOCKET accepted = ::accept(listener, nullptr, nullptr);
        if (accepted != INVALID_SOCKET || ::WSAGetLastError() != WSAEWOULDBLOCK) return accepted;
    }
    return INVALID_SOCKET;
}

// Reads what one read gives on the non-blocking connection; false once the peer has closed, the
// read failed, or stop.
bool ReadSome(SOCKET connection, HANDLE stop, char* buffer, int size) {
    while (WaitReadable(connection, stop)) {
        const int got = ::recv(connection, buffer, size, 0);
        if (got >= 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) return got > 0;
    }
    return false;
}

}  // namespace

UnresponsivePeer::UnresponsivePeer(std::uint32_t replyLength, std::uint32_t sendBytes)
    : replyLength_(replyLength), sendBytes_(std::min(sendBytes, replyLength)) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("unresponsive peer: cannot listen");
    }
    u_long nonBlocking = 1;
    if (::ioctlsocket(listener_.get(), FIONBIO, &nonBlocking) != 0) {
        throw std::runtime_error("unresponsive peer: cannot make the listener non-blocking");
    }
    port_ = ntohs(address.sin_port);
    stop_.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) throw std::runtime_error("unresponsive peer: no event");
    thread_ = std::thread([this] { Serve(); });
}

UnresponsivePeer::~UnresponsivePeer() {
    Stop();
}

void UnresponsivePeer::Stop() {
    ::SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
}

void UnresponsivePeer::Serve() {
    // Every wait below is cut into slices that look at the stop; the connection inherits the
    // listener's non-blocking mode.
    platform::UniqueSocket connection(AcceptOne(listener_.get(), stop_.get()));
    if (!connection) return;
    // One read takes the request, which is small and sent at once.
    char request[4096];
    if (!ReadSome(connection.get(), stop_.get(), request, sizeof request)) return;
    std::string reply(sendBytes_, 'r');
    std::memcpy(&reply[0], &replyLength_, std::min<std::size_t>(sizeof replyLength_, reply.size()));
    if (peers::SendPaced(connection.get(), reply.data(), reply.size(), 0, 0, stop_.get()) < reply.size()) return;
    ::WaitForSingleObject(stop_.get(), INFINITE);
}
