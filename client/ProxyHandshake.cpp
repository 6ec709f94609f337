/*
 * Asks a SOCKS 4 or SOCKS 5 proxy for a connection to the data server over a socket that is
 * already connected. Field lengths are checked first; then Socks4 or Socks5 sends each message
 * whole and reads fixed-size replies through one Negotiation. Its shared TReceiveState carries a
 * failure that came after partial bytes on to the next read. Each step returns the first failure
 * text, and an empty optional means the tunnel is open.
 */
#include "client/ProxyHandshake.h"

#include <vector>

#include "client/HostAddress.h"
#include "client/ReceiveBytes.h"
#include "client/SendBytes.h"
#include "client/SocksMessages.h"

namespace {

// The first part of each reply gets the longer wait; the rest of the bound address arrives behind
// it.
constexpr unsigned kFirstPartWaitMs = 2000;
constexpr unsigned kRestWaitMs = 500;
constexpr std::size_t kMaxFieldLength = 255;

// The socket is non-blocking, so even these short messages go out through the send loop. A
// request to terminate does not cut one short: the read of the reply after it sees that.
bool SendWhole(SOCKET socket, const std::vector<std::uint8_t>& message) {
    // The terminated check always answers false, so a message is never left half sent.
    return SendBytes(socket, reinterpret_cast<const char*>(message.data()), message.size(), [] { return false; }) ==
           SendOutcome::Sent;
}

class Negotiation {
public:
    // terminated is kept by reference; the Negotiation lives only inside ProxyHandshake, whose
    // argument outlives it.
    Negotiation(SOCKET socket, const std::function<bool()>& terminated) : socket_(socket), terminated_(terminated) {}

    bool Send(const std::vector<std::uint8_t>& message) { return SendWhole(socket_, message); }
    bool Read(std::uint8_t* buffer, int count, unsigned waitMs) {
        // Any count short of the one asked for, timeouts included, is a failure.
        return ReceiveBytes(socket_, reinterpret_cast<char*>(buffer), waitMs, 0, count, terminated_, received_) == count;
    }

private:
    SOCKET socket_;
    const std::function<bool()>& terminated_;
    TReceiveState received_;
};

std::optional<std::string> Socks4(Negotiation& link, const ProxySettings& proxy, const std::string& serverAddress,
                                  std::uint16_t serverPort) {
    // SOCKS 4 carries an IPv4 address, so the server's name is resolved here rather than by the
    // proxy.
    const std::optional<std::uint32_t> address = ResolveHost(serverAddress);
    if (!address) return std::string(socks::texts::kServerNotResolved);
    if (!link.Send(socks::Socks4ConnectRequest(static_cast<std::uint8_t>(proxy.Version), serverPort, *address,
                                               proxy.User))) {
        return std::string(socks::texts::kSendFailed);
    }
    std::uint8_t reply[8];
    // A SOCKS 4 reply is always 8 bytes.
    if (!link.Read(reply, 8, kFirstPartWaitMs)) return std::string(socks::texts::kProxyLinkError);
    return socks::CheckSocks4Reply(reply);
}

std::optional<std::string> Socks5(Negotiation& link, const ProxySettings& proxy, const std::string& serverAddress,
                                  std::uint16_t serverPort) {
    if (!link.Send(socks::Socks5MethodOffer())) return std::string(socks::texts::kSendFailed);
    std::uint8_t choice[2];
    if (!link.Read(choice, 2, kFirstPartWaitMs)) return std::string(socks::texts::kProxyLinkError);
    const socks::MethodChoice method = socks::CheckSocks5MethodChoice(choice);
    if (!method.method) return method.failure;

    // The user and password go out only when the proxy picks that method.
    if (*method.method == socks::Socks5Method::UserPassword) {
        if (!link.Send(socks::Socks5UserPasswordRequest(proxy.User, proxy.Password))) {
            return std::string(socks::texts::kSendFailed);
        }
        std::uint8_t answer[2];
        if (!link.Read(answer, 2, kFirstPartWaitMs)) return std::string(socks::texts::kProxyLinkError);
        if (auto failure = socks::CheckSocks5AuthReply(answer)) return failure;
    }

    // The request gets the dotted address when the text is one, and the text itself otherwise.
    if (!link.Send(socks::Socks5ConnectRequest(DottedAddress(serverAddress), serverAddress, serverPort))) {
        return std::string(socks::texts::kSendFailed);
    }
    std::uint8_t head[4];
    if (!link.Read(head, 4, kFirstPartWaitMs)) return std::string(socks::texts::kProxyLinkError);
    const socks::ConnectReplyHead checked = socks::CheckSocks5ConnectHead(head);
    if (checked.failure) return checked.failure;

    std::size_t remaining = checked.remaining;
    // For a name the bound address is length-prefixed: a length of 20 leaves 22 bytes, the name
    // plus the 2-byte port.
    if (checked.lengthPrefixed) {
        std::uint8_t length = 0;
        if (!link.Read(&length, 1, kRestWaitMs)) return std::string(socks::texts::kProxyLinkError);
        remaining = static_cast<std::size_t>(length) + 2;
    }
    // The largest remainder is 255 + 2 = 257 bytes; the bound address is read only to drain it
    // from the stream.
    std::uint8_t bound[257];
    if (!link.Read(bound, static_cast<int>(remaining), kRestWaitMs)) return std::string(socks::texts::kProxyLinkError);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ProxyHandshake(SOCKET socket, const ProxySettings& proxy, const std::string& serverAddress,
                                          std::uint16_t serverPort, const std::function<bool()>& terminated) {
    // A one-byte length cannot carry more; refuse before anything goes out rather than wrap.
    if (proxy.User.size() > kMaxFieldLength || proxy.Password.size() > kMaxFieldLength) {
        return std::string(socks::texts::kSendFailed);
    }
    Negotiation link(socket, terminated);
    // Version 4 selects SOCKS 4; any other value is negotiated as SOCKS 5.
    if (proxy.Version == 4) return Socks4(link, proxy, serverAddress, serverPort);
    return Socks5(link, proxy, serverAddress, serverPort);
}
