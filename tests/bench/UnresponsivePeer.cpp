#include "UnresponsivePeer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "SocketIo.h"

namespace {

// Waits until the socket is readable; false once stop is signalled.
bool WaitReadable(SOCKET socket, HANDLE stop) {
    return peers::WaitForSocket(socket, false, stop, INFINITE) == peers::SocketWait::Ready;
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
    if (!WaitReadable(listener_.get(), stop_.get())) return;
    platform::UniqueSocket connection(::accept(listener_.get(), nullptr, nullptr));
    if (!connection) return;
    // One read takes the request, which is small and sent at once.
    char request[4096];
    if (!WaitReadable(connection.get(), stop_.get()) || ::recv(connection.get(), request, sizeof request, 0) <= 0) {
        return;
    }
    std::string reply(sendBytes_, 'r');
    std::memcpy(&reply[0], &replyLength_, std::min<std::size_t>(sizeof replyLength_, reply.size()));
    for (std::size_t sent = 0; sent < reply.size();) {
        const int result = ::send(connection.get(), reply.data() + sent, static_cast<int>(reply.size() - sent), 0);
        if (result <= 0) return;
        sent += static_cast<std::size_t>(result);
    }
    ::WaitForSingleObject(stop_.get(), INFINITE);
}
