/*
 * Runs a SOCKS 4 or SOCKS 5 server on a loopback port for tests. The constructor binds the
 * listener and starts the accept thread last. Each accepted connection gets a slot in connections_
 * and, if one is queued, a scripted answer. It then gets its own thread running Serve, which
 * negotiates through Socks4 or Socks5, records what it learns through Update under lock_, and
 * relays once the connect is granted. The manual-reset stop_ event, set by the destructor, ends
 * the accept wait, every read, every paced send and every relay loop, so all threads can be
 * joined.
 */
#include "FakeSocksProxy.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "SocketIo.h"

namespace proxy_tests {

namespace {

// Long enough for any client under test; short enough that a stuck test ends.
constexpr DWORD kReadLimitMs = 10000;

std::string AddressText(const in_addr& address, std::uint16_t portNetworkOrder) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]) + ":" + std::to_string(ntohs(portNetworkOrder));
}

// A blocking connection to the destination, or none.
peers::SocketHandle ConnectTo(const in_addr& address, std::uint16_t portNetworkOrder) {
    // A failed socket or connect returns an empty handle, which callers read as "destination
    // unreachable".
    peers::SocketHandle socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket) return socket;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = address;
    target.sin_port = portNetworkOrder;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) socket.reset();
    return socket;
}

// Copies the two bytes as they lie in memory, so a network-order port goes on the wire high byte
// first: port 80 gives 00 50.
std::string PortBytes(std::uint16_t portNetworkOrder) {
    return std::string(reinterpret_cast<const char*>(&portNetworkOrder), 2);
}

}  // namespace

// The zeroed sin_port asks the system for any free loopback port, read back into port_ below;
// stop_ is manual-reset so every waiting thread sees it once set.
FakeSocksProxy::FakeSocksProxy(FakeSocksProxyOptions options)
    : options_(std::move(options)), stop_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), SOMAXCONN) != 0) {
        throw std::runtime_error("fake proxy cannot listen");
    }
    int length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started only after listener_ and port_ are ready, since AcceptLoop uses both through this.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// Setting stop_ first makes the accept wait and every connection's reads, sends and relay return.
// Joining acceptThread_ before threads_ guarantees no thread is appended while the loop below
// walks the vector.
FakeSocksProxy::~FakeSocksProxy() {
    ::SetEvent(stop_.get());
    acceptThread_.join();
    for (std::thread& thread : threads_) thread.join();
}

// AcceptLoop takes answers first in, first out, one per accepted connection, so an answer applies
// to the next connection accepted after it is queued.
void FakeSocksProxy::QueueAnswer(std::string bytes) {
    std::lock_guard<platform::TLock> guard(lock_);
    answers_.push_back(std::move(bytes));
}

// Returns a copy taken under the lock, so tests can read while serving threads still update
// entries.
std::vector<ProxiedConnection> FakeSocksProxy::Connections() const {
    std::lock_guard<platform::TLock> guard(lock_);
    return connections_;
}

void FakeSocksProxy::AcceptLoop() {
    // Runs until the wait reports anything other than Ready, that is until stop_ is set or the
    // wait fails.
    while (peers::WaitForSocket(listener_.get(), false, stop_.get(), INFINITE) == peers::SocketWait::Ready) {
        peers::SocketHandle client(::accept(listener_.get(), nullptr, nullptr));
        if (!client) continue;
        std::size_t index = 0;
        Answer answer;
        {
            std::lock_guard<platform::TLock> guard(lock_);
            // The slot is reserved and the answer dequeued in one locked step, so indexes follow
            // accept order. Threads keep the index rather than a reference because emplace_back
            // may reallocate the vector.
            index = connections_.size();
            connections_.emplace_back();
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        // threads_ is only touched on this thread until the destructor joins it; mutable lets the
        // lambda move the socket out into Serve.
        threads_.emplace_back([this, socket = std::move(client), index, answer]() mutable {
            Serve(std::move(socket), index, answer);
        });
    }
}

void FakeSocksProxy::Serve(peers::SocketHandle client, std::size_t index, const Answer& answer) {
    peers::SocketHandle server;
    // Any version other than 4 is spoken as SOCKS 5.
    const bool granted = options_.Version == 4 ? Socks4(client.get(), index, answer, server)
                                               : Socks5(client.get(), index, answer, server);
    if (granted) {
        // Marked before relaying, so the grant is recorded even if the relay ends at once.
        Update(index, [](ProxiedConnection& c) { c.Relayed = true; });
        Relay(client.get(), server.get());
    }
    // Let the client read the last bytes before the close.
    peers::FinishSending(client.get(), stop_.get());
}

// The request is VN, CD, port (2 bytes), IPv4 address (4 bytes), then a user id ended by a zero
// byte, read one byte at a time.
bool FakeSocksProxy::Socks4(SOCKET client, std::size_t index, const Answer& answer, peers::SocketHandle& server) {
    std::string request;
    if (!ReadExactly(client, request, 8)) return false;
    std::string userId;
    for (;;) {
        std::string byte;
        // The size is checked before each read, so at most 256 id bytes are taken before the zero
        // byte must come.
        if (userId.size() > 255 || !ReadExactly(client, byte, 1)) return false;
        if (byte[0] == '\0') break;
        userId += byte;
    }
    in_addr address;
    std::memcpy(&address, request.data() + 4, 4);
    std::uint16_t port;
    std::memcpy(&port, request.data() + 2, 2);
    // Recorded before any check, so even a malformed or scripted request shows its fields in
    // Connections().
    Update(index, [&](ProxiedConnection& c) {
        c.User = userId;
        c.Destination = AddressText(address, port);
    });
    // A scripted answer replaces the reply entirely; returning false skips the relay and the
    // connection is closed.
    if (answer) {
        SendAll(client, *answer);
        return false;
    }
    // Only version 4 with command 1 (connect) goes on; anything else is closed without a reply.
    if (request[0] != 4 || request[1] != 1) return false;
    server = ConnectTo(address, port);
    const char cd = server ? 90 : 91;
    SendAll(client, std::string{0, cd} + PortBytes(port) + request.substr(4, 4));
    return static_cast<bool>(server);
}

bool FakeSocksProxy::Socks5(SOCKET client, std::size_t index, const Answer& answer, peers::SocketHandle& server) {
    std::string offer;
    if (!ReadExactly(client, offer, 2)) return false;
    std::string methods;
    // The count is read as an unsigned byte, so counts 128 to 255 stay positive. A count of 0
    // leaves methods empty, which later draws 05 FF.
    if (!ReadExactly(client, methods, static_cast<std::uint8_t>(offer[1]))) return false;
    Update(index, [&](ProxiedConnection& c) { c.Methods = methods; });
    // A scripted answer comes right after the method offer, before even the version is checked.
    if (answer) {
        SendAll(client, *answer);
        return false;
    }
    if (offer[0] != 5) return false;

    // Only one method is acceptable: 0 (none) without a configured user, 2 (user name and
    // password) with one, so a client offering only 0 is refused when a user is set.
    const char wanted = options_.User.empty() ? 0 : 2;
    if (methods.find(wanted) == std::string::npos) {
        SendAll(client, "\x05\xFF");
        return false;
    }
    SendAll(client, std::string{5, wanted});
    if (wanted == 2) {
        std::string version, user, password, length;
        // The subnegotiation is version, user length, user, password length, password; length is
        // reused for both lengths.
        if (!ReadExactly(client, version, 1) || !ReadExactly(client, length, 1) ||
            !ReadExactly(client, user, static_cast<std::uint8_t>(length[0])) || !ReadExactly(client, length, 1) ||
            !ReadExactly(client, password, static_cast<std::uint8_t>(length[0]))) {
            return false;
        }
        Update(index, [&](ProxiedConnection& c) {
            c.User = user;
            c.Password = password;
        });
        // Credentials are recorded before the check; status 0 accepts and 1 refuses.
        const bool accepted = version[0] == 1 && user == options_.User && password == options_.Password;
        SendAll(client, std::string{1, accepted ? '\0' : '\1'});
        if (!accepted) return false;
    }

    std::string head;
    // The head is version, command, reserved, address type; only command 1 (connect) is served,
    // and the reserved byte is not checked.
    if (!ReadExactly(client, head, 4) || head[0] != 5 || head[1] != 1) return false;
    in_addr address{};
    std::string name;
    // Type 1 is IPv4 and type 3 a domain name; any other type, IPv6 included, ends the negotiation
    // without a reply.
    if (head[3] == 1) {
        std::string bytes;
        if (!ReadExactly(client, bytes, 4)) return false;
        std::memcpy(&address, bytes.data(), 4);
    } else if (head[3] == 3) {
        std::string length;
        if (!ReadExactly(client, length, 1) || !ReadExactly(client, name, static_cast<std::uint8_t>(length[0]))) {
            return false;
        }
    } else {
        return false;
    }
    std::string portBytes;
    if (!ReadExactly(client, portBytes, 2)) return false;
    std::uint16_t port;
    std::memcpy(&port, portBytes.data(), 2);

    bool known = true;
    // The proxy resolves names itself, IPv4 only, taking the first address.
    if (!name.empty()) {
        const hostent* answer = ::gethostbyname(name.c_str());
        known = answer != nullptr && answer->h_length == 4 && answer->h_addr_list[0] != nullptr;
        if (known) std::memcpy(&address, answer->h_addr_list[0], 4);
    }
    Update(index, [&](ProxiedConnection& c) {
        // A name is recorded as the client sent it, not as resolved.
        c.Destination = name.empty() ? AddressText(address, port) : name + ":" + std::to_string(ntohs(port));
    });
    if (known) server = ConnectTo(address, port);
    if (!server) {
        // The reply is 10 bytes: code 4 when the name did not resolve, 5 when the connect failed,
        // with a zero IPv4 address and port.
        SendAll(client, std::string{5, known ? '\5' : '\4', 0, 1, 0, 0, 0, 0, 0, 0});
        return false;
    }
    // The success reply carries the local address and port of the proxy's outgoing socket;
    // sin_port is already in network order, so PortBytes writes it as is.
    sockaddr_in bound{};
    int length = sizeof bound;
    ::getsockname(server.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    SendAll(client, std::string{5, 0, 0, 1} + std::string(reinterpret_cast<const char*>(&bound.sin_addr), 4) +
                        PortBytes(bound.sin_port));
    return true;
}

// Until either side closes; what one side sent before its close still reaches the other.
void FakeSocksProxy::Relay(SOCKET client, SOCKET server) {
    for (;;) {
        // Checked each round; with the 50 ms select timeout below, stop_ is noticed within about
        // that time even on idle sockets.
        if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        FD_SET(server, &readable);
        timeval wait{0, 50 * 1000};
        const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
        if (ready == SOCKET_ERROR) return;
        // Both directions are served in one round, client to server first.
        for (auto [from, to] : {std::pair{client, server}, std::pair{server, client}}) {
            if (!FD_ISSET(from, &readable)) continue;
            char chunk[16 * 1024];
            const int got = ::recv(from, chunk, sizeof chunk, 0);
            // Zero (orderly close) or an error from either side ends the relay; chunks read
            // earlier have already been passed on.
            if (got <= 0) return;
            if (peers::SendPaced(to, chunk, static_cast<std::uint64_t>(got), 0, 0, stop_.get()) !=
                static_cast<std::uint64_t>(got)) {
                return;
            }
        }
    }
}

// The wait limit applies to each chunk, not to the whole read. Each recv asks only for the bytes
// still missing, so the next message stays in the socket; a count of 0 returns true with bytes
// empty.
bool FakeSocksProxy::ReadExactly(SOCKET socket, std::string& bytes, std::size_t count) {
    bytes.clear();
    while (bytes.size() < count) {
        if (peers::WaitForSocket(socket, false, stop_.get(), kReadLimitMs) != peers::SocketWait::Ready) return false;
        char chunk[256];
        const int got = ::recv(socket, chunk, static_cast<int>(std::min(count - bytes.size(), sizeof chunk)), 0);
        if (got <= 0) return false;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// True only when SendPaced reports every byte sent, for example when stop_ does not cut the send
// short.
bool FakeSocksProxy::SendAll(SOCKET socket, const std::string& bytes) {
    return peers::SendPaced(socket, bytes.data(), bytes.size(), 0, 0, stop_.get()) == bytes.size();
}

}  // namespace proxy_tests
