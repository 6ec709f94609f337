#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A host text as the client resolves it: a dotted IPv4 address first, else by name, taking the
// first address only when it has 4 bytes. The all-ones address stands for no address.
// Network byte order. Needs Windows Sockets started.
std::optional<std::uint32_t> ResolveHost(const std::string& host);

// Only the dotted form, without asking a name server.
std::optional<std::uint32_t> DottedAddress(const std::string& host);
