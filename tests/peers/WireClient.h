#pragma once

#include "Socket.h"

#include <cstdint>
#include <string>
#include <vector>

// The tests' own side of the wire: plain Winsock and hand-written bytes, sharing nothing
// with how the server encodes its messages.
namespace peers_test {

std::string U16(std::uint16_t value);
std::string U32(std::uint32_t value);
// bytes with the 4 bytes at offset replaced by value.
std::string WithU32(std::string bytes, std::size_t offset, std::uint32_t value);

struct WireRequestEntry {
    std::uint32_t Serial;
    std::string Password;  // 8 bytes
    std::string Date;      // 6 bytes
    std::uint32_t Start;
};

std::string RequestBytes(std::uint16_t kind, const std::vector<WireRequestEntry>& entries);

class WireClient {
public:
    // Connects to 127.0.0.1:port; throws when it cannot.
    explicit WireClient(std::uint16_t port);

    void Send(const std::string& bytes);
    // Reads until the server closes the connection or quietMs pass without a byte.
    void ReadUntilClosedOrQuiet(unsigned quietMs);

    const std::string& Received() const { return received_; }
    bool Closed() const { return closed_; }
    // The size of every read, in order.
    const std::vector<std::size_t>& Pieces() const { return pieces_; }

private:
    peers::WinsockSession winsock_;
    peers::SocketHandle socket_;
    std::string received_;
    std::vector<std::size_t> pieces_;
    bool closed_ = false;
};

// One exchange: connect, send, read until closed or quiet.
struct WireExchange {
    std::string Received;
    bool Closed = false;
    std::vector<std::size_t> Pieces;
    unsigned ElapsedMs = 0;
};
// The quiet time ends only exchanges that the server holds open; the others end with the close.
WireExchange Exchange(std::uint16_t port, const std::string& request, unsigned quietMs = 5000);

}  // namespace peers_test
