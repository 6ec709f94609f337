#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct ProxySettings {
    std::int32_t Version = 5;  // 4 or 5
    std::string User;          // SOCKS 4 user id, SOCKS 5 user name
    std::string Password;      // SOCKS 5
};

// Asks the proxy the non-blocking socket is connected to for a connection on to the data
// server. Returns nothing when the proxy has connected it, else the failure text. Messages go
// out through SendBytes; replies are read through ReceiveBytes: 2000 ms for the first part of
// each, 500 ms for the rest of the bound address.
std::optional<std::string> ProxyHandshake(SOCKET socket, const ProxySettings& proxy, const std::string& serverAddress,
                                          std::uint16_t serverPort, const std::function<bool()>& terminated);
