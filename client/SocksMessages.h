#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The SOCKS 4 and SOCKS 5 (with user name and password) messages of the proxy negotiation, and
// the checks of the proxy's replies. Ports and IPv4 addresses travel in network byte order.
namespace socks {

// Every failure of the negotiation is one of these fixed texts (some followed by a code).
namespace texts {
constexpr char kSendFailed[] = "Ошибка при передаче запроса";
constexpr char kProxyLinkError[] = "Ошибка связи с прокси-сервером";
constexpr char kServerNotResolved[] = "Невозможно определить ip-адрес удалённого сервера";
constexpr char kProxyError[] = "Ошибка прокси-сервера ";
constexpr char kRequestRejected[] = " (Запрос отклонён)";
constexpr char kUnknownProxyError[] = "Неизвестная ошибка прокси-сервера ";
constexpr char kNoAcceptableMethods[] = "Нет применимых методов аутентификации прокси-сервера";
constexpr char kUnknownMethod[] = "Неизвестный метод аутентификации прокси-сервера ";
constexpr char kAccessDenied[] = "Доступ запрещён прокси-сервером";
constexpr char kUnknownAddressType[] = "Неизвестный тип адреса ";
}  // namespace texts

// A check's outcome: nothing, or the failure text.
using Failure = std::optional<std::string>;

// SOCKS 4 connect: VN, CD 1, port, address, the user id and a zero byte.
std::vector<std::uint8_t> Socks4ConnectRequest(std::uint8_t version, std::uint16_t port, std::uint32_t ipv4NetworkOrder,
                                               const std::string& userId);
// The 8-byte reply: VN 0 and CD 90 accept.
Failure CheckSocks4Reply(const std::uint8_t* reply);

// VER 5, two methods: none (0) and user name and password (2).
std::vector<std::uint8_t> Socks5MethodOffer();

enum class Socks5Method { NoAuthentication, UserPassword };
struct MethodChoice {
    std::optional<Socks5Method> method;
    std::string failure;  // when there is no method
};
MethodChoice CheckSocks5MethodChoice(const std::uint8_t* reply);

// VER 1, ULEN, UNAME, PLEN, PASSWD. Each text must fit its one-byte length.
std::vector<std::uint8_t> Socks5UserPasswordRequest(const std::string& user, const std::string& password);
Failure CheckSocks5AuthReply(const std::uint8_t* reply);

// VER 5, CMD 1, RSV 0, then ATYP 1 with the 4 address bytes when the server's address reads as
// a dotted IPv4 address, or ATYP 3 with the text as a domain name for the proxy to resolve.
std::vector<std::uint8_t> Socks5ConnectRequest(std::optional<std::uint32_t> ipv4NetworkOrder,
                                               const std::string& address, std::uint16_t port);

// The first 4 bytes of the connect reply, and how much of the bound address follows.
struct ConnectReplyHead {
    Failure failure;
    bool lengthPrefixed = false;  // ATYP 3: one length byte, then that many bytes and 2 more
    std::size_t remaining = 0;    // ATYP 1: 6, ATYP 4: 18
};
ConnectReplyHead CheckSocks5ConnectHead(const std::uint8_t* head);

// The texts that follow "Ошибка прокси-сервера <REP>" for REP 1 to 8.
const char* Socks5ReplyText(std::uint8_t rep);

}  // namespace socks
