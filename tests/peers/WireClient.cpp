/*
 * Builds request bytes by hand and drives one TCP connection to the server on the loopback
 * address. U16 and U32 write integers low byte first, and RequestBytes assembles a request from
 * them. Exchange connects, sends, reads until the server closes or goes quiet, and copies what the
 * WireClient collected into a WireExchange.
 */
#include "WireClient.h"

#include <stdexcept>

namespace peers_test {

std::string U16(std::uint16_t value) {
    // Low byte first: U16(0x1234) gives the bytes 0x34, 0x12.
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string U32(std::uint32_t value) {
    // Low half then high half, so U32(0x01020304) gives the bytes 04 03 02 01.
    return U16(static_cast<std::uint16_t>(value & 0xFFFF)) + U16(static_cast<std::uint16_t>(value >> 16));
}

std::string WithU32(std::string bytes, std::size_t offset, std::uint32_t value) {
    // bytes is taken by value, so the caller's string is untouched. An offset past the end makes
    // replace throw std::out_of_range.
    return bytes.replace(offset, 4, U32(value));
}

std::string RequestBytes(std::uint16_t kind, const std::vector<WireRequestEntry>& entries) {
    // The length field counts the whole request, itself included. That is a 10-byte header of
    // length, kind and count plus 26 bytes per entry, so one entry gives 36.
    std::string bytes = U32(static_cast<std::uint32_t>(10 + 26 * entries.size())) + U16(kind) +
                        U32(static_cast<std::uint32_t>(entries.size()));
    for (const WireRequestEntry& entry : entries) {
        // Each entry is its size 26, then serial, 8-byte password, 6-byte date and start. Password
        // and Date are appended as given, so other lengths would no longer match the stated sizes.
        bytes += U32(26) + U32(entry.Serial) + entry.Password + entry.Date + U32(entry.Start);
    }
    return bytes;
}

WireClient::WireClient(std::uint16_t port) {
    socket_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // An invalid socket is caught before connect is tried.
    if (!socket_ ||
        ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
}

void WireClient::Send(const std::string& bytes) {
    // Uses a single send call, so a short send throws just like a failed one.
    if (::send(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0) != static_cast<int>(bytes.size())) {
        throw std::runtime_error("send failed");
    }
}

void WireClient::ReadUntilClosedOrQuiet(unsigned quietMs) {
    while (!closed_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_.get(), &readable);
        // The quiet time restarts with each read, so a steady trickle of bytes keeps the loop
        // going past quietMs in total.
        timeval wait{static_cast<long>(quietMs / 1000), static_cast<long>(quietMs % 1000 * 1000)};
        // Zero is a timeout and a negative value is a select error. Both end the read with the
        // connection still counted open.
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return;
        char buffer[65536];
        const int got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            closed_ = true;  // a reset counts as closed too, as Wine reports it
            return;
        }
        received_.append(buffer, static_cast<std::size_t>(got));
        // Pieces keeps each recv size, so a test can see how the reply was split.
        pieces_.push_back(static_cast<std::size_t>(got));
    }
}

WireExchange Exchange(std::uint16_t port, const std::string& request, unsigned quietMs) {
    // The time covers connecting, sending and the final quiet wait. Unsigned subtraction still
    // gives the right span across a GetTickCount wrap.
    const DWORD started = ::GetTickCount();
    WireClient client(port);
    // A refusing server may have closed before the request goes out; what comes back counts.
    try {
        client.Send(request);
    } catch (const std::runtime_error&) {
    }
    client.ReadUntilClosedOrQuiet(quietMs);
    WireExchange result;
    result.Received = client.Received();
    result.Closed = client.Closed();
    result.Pieces = client.Pieces();
    result.ElapsedMs = ::GetTickCount() - started;
    return result;
}

}  // namespace peers_test
