/*
 * Builds the byte messages of the SOCKS 4 and SOCKS 5 negotiation and checks the proxy's
 * fixed-size replies. Each check turns a reply into either success or one of the fixed failure
 * texts, some with the numeric code appended. The SOCKS 5 steps run in a fixed order: method
 * offer, method choice, an optional user and password exchange, then the connect request and its
 * reply head. The head check tells the caller how many more bytes of the bound address to read.
 */
#include "client/SocksMessages.h"

namespace socks {

namespace {

void AppendPort(std::vector<std::uint8_t>& message, std::uint16_t port) {
    // The high byte goes first, giving network order: port 1080 (0x0438) becomes 0x04, 0x38.
    message.push_back(static_cast<std::uint8_t>(port >> 8));
    message.push_back(static_cast<std::uint8_t>(port & 0xFF));
}

void AppendAddress(std::vector<std::uint8_t>& message, std::uint32_t ipv4NetworkOrder) {
    // The address already arrives in network order, so its bytes are copied as they lie in memory.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&ipv4NetworkOrder);
    message.insert(message.end(), bytes, bytes + 4);
}

}  // namespace

std::vector<std::uint8_t> Socks4ConnectRequest(std::uint8_t version, std::uint16_t port, std::uint32_t ipv4NetworkOrder,
                                               const std::string& userId) {
    // The caller chooses VN; CD 1 asks for a connect.
    std::vector<std::uint8_t> message{version, 1};
    AppendPort(message, port);
    AppendAddress(message, ipv4NetworkOrder);
    message.insert(message.end(), userId.begin(), userId.end());
    // The zero byte ends the user id, including an empty one.
    message.push_back(0);
    return message;
}

Failure CheckSocks4Reply(const std::uint8_t* reply) {
    // A reply whose first byte is not 0 is treated as a broken link, before CD is looked at.
    if (reply[0] != 0) return std::string(texts::kProxyLinkError);
    const std::uint8_t cd = reply[1];
    if (cd == 90) return std::nullopt;
    // CD 91 to 93 are rejections. For example, 92 gives the proxy error text, then "92", then the
    // rejection text.
    if (cd >= 91 && cd <= 93) return texts::kProxyError + std::to_string(cd) + texts::kRequestRejected;
    return texts::kUnknownProxyError + std::to_string(cd);
}

std::vector<std::uint8_t> Socks5MethodOffer() {
    // VER 5, NMETHODS 2, then method 0 (none) and method 2 (user name and password).
    return {5, 2, 0, 2};
}

MethodChoice CheckSocks5MethodChoice(const std::uint8_t* reply) {
    if (reply[0] != 5) return {std::nullopt, texts::kProxyLinkError};
    switch (reply[1]) {
        case 0: return {Socks5Method::NoAuthentication, {}};
        case 2: return {Socks5Method::UserPassword, {}};
        // 255 means the proxy accepts neither offered method.
        case 255: return {std::nullopt, texts::kNoAcceptableMethods};
        default: return {std::nullopt, texts::kUnknownMethod + std::to_string(reply[1])};
    }
}

std::vector<std::uint8_t> Socks5UserPasswordRequest(const std::string& user, const std::string& password) {
    std::vector<std::uint8_t> message;
    message.reserve(3 + user.size() + password.size());
    message.push_back(1);
    message.push_back(static_cast<std::uint8_t>(user.size()));
    message.insert(message.end(), user.begin(), user.end());
    message.push_back(static_cast<std::uint8_t>(password.size()));
    message.insert(message.end(), password.begin(), password.end());
    return message;
}

Failure CheckSocks5AuthReply(const std::uint8_t* reply) {
    // The sub-negotiation reply must carry version 1, and any nonzero status is a denial.
    if (reply[0] != 1) return std::string(texts::kProxyLinkError);
    if (reply[1] != 0) return std::string(texts::kAccessDenied);
    return std::nullopt;
}

std::vector<std::uint8_t> Socks5ConnectRequest(std::optional<std::uint32_t> ipv4NetworkOrder,
                                               const std::string& address, std::uint16_t port) {
    // VER 5, CMD 1 (connect) and RSV 0 precede the address type.
    std::vector<std::uint8_t> message{5, 1, 0};
    if (ipv4NetworkOrder) {
        message.push_back(1);
        AppendAddress(message, *ipv4NetworkOrder);
    } else {
        message.push_back(3);
        // The domain name is preceded by its length in one byte.
        message.push_back(static_cast<std::uint8_t>(address.size()));
        message.insert(message.end(), address.begin(), address.end());
    }
    AppendPort(message, port);
    return message;
}

ConnectReplyHead CheckSocks5ConnectHead(const std::uint8_t* head) {
    ConnectReplyHead result;
    if (head[0] != 5) {
        result.failure = texts::kProxyLinkError;
        return result;
    }
    const std::uint8_t rep = head[1];
    // REP 0 is success and falls through to the address type in head[3]; REP 1 to 8 get a known
    // text, and 9 or more get the unknown-error text.
    if (rep >= 1 && rep <= 8) {
        result.failure = texts::kProxyError + std::to_string(rep) + Socks5ReplyText(rep);
        return result;
    }
    if (rep >= 9) {
        result.failure = texts::kUnknownProxyError + std::to_string(rep);
        return result;
    }
    switch (head[3]) {
        // The remaining counts include the 2 port bytes: 4 + 2 for IPv4 and 16 + 2 for IPv6. For
        // ATYP 3, remaining stays 0 because the length byte must be read first.
        case 1: result.remaining = 6; break;
        case 3: result.lengthPrefixed = true; break;
        case 4: result.remaining = 18; break;
        default: result.failure = texts::kUnknownAddressType + std::to_string(head[3]); break;
    }
    return result;
}

const char* Socks5ReplyText(std::uint8_t rep) {
    static const char* const kTexts[] = {
        "",
        " (Ошибка SOCKS-сервера)",
        " (Соединение запрещено набором правил)",
        " (Сеть недоступна)",
        " (Хост недоступен)",
        " (Отказ в соединении)",
        " (Истечение TTL)",
        " (Команда не поддерживается)",
        " (Тип адреса не поддерживается)",
    };
    // Index 0 is empty, so REP 0 and anything above 8 yield no text.
    return rep <= 8 ? kTexts[rep] : "";
}

}  // namespace socks
