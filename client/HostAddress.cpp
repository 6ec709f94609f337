/*
 * Turns host text into an IPv4 address in network byte order, asking the resolver only when the
 * text is not dotted.
 */
#include "client/HostAddress.h"

#include <winsock2.h>

#include <cstring>

std::optional<std::uint32_t> DottedAddress(const std::string& host) {
    const unsigned long address = ::inet_addr(host.c_str());
    if (address == INADDR_NONE) return std::nullopt;
    return static_cast<std::uint32_t>(address);
}

std::optional<std::uint32_t> ResolveHost(const std::string& host) {
    if (auto address = DottedAddress(host)) return address;
    const hostent* answer = ::gethostbyname(host.c_str());
    // Only a 4-byte address family with at least one entry is taken.
    if (answer == nullptr || answer->h_length != 4 || answer->h_addr_list == nullptr ||
        answer->h_addr_list[0] == nullptr) {
        return std::nullopt;
    }
    std::uint32_t address = 0;
    std::memcpy(&address, answer->h_addr_list[0], 4);
    if (address == INADDR_NONE) return std::nullopt;
    return address;
}
