/*
 * Serves one loopback TCP client from a background thread. The constructor binds a port the system
 * picks and starts Serve. Serve accepts one connection, reads a 36-byte request, then sends a
 * header, the table in reused pieces of about 1 MiB, and zero padding up to the announced length.
 * The destructor sets stopping_, which each 50 ms wait in Serve checks, and then joins the thread.
 * sentWhole_ is set only once the padding has gone out.
 */
#include "LargestTablePeer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "client/LittleEndian.h"

namespace {

// Header layout: 32-bit length, 16-bit type and 32-bit entry count, all little-endian, 4 + 2 + 4
// bytes.
constexpr std::uint32_t kHeaderSize = 10;
constexpr std::uint32_t kEntrySize = 24;
constexpr std::uint32_t kRequestSize = 36;  // one device
// 43690 entries of 24 bytes are 1048560 bytes, 16 short of 1 MiB; the same buffer is sent again
// for every piece.
constexpr std::size_t kPieceEntries = 43690;  // about 1 MiB of entries

bool Readable(SOCKET socket, unsigned ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait{0, static_cast<long>(ms * 1000)};
    // A timeout returns 0, so callers can check stopping_ between waits; Winsock ignores the first
    // argument of select.
    return ::select(0, &set, nullptr, nullptr, &wait) > 0;
}

bool SendAll(SOCKET socket, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const int sent = ::send(socket, reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0);
        // A closed or failing socket ends the send with false; a partial send continues from the
        // first unsent byte.
        if (sent <= 0) return false;
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

LargestTablePeer::LargestTablePeer(std::uint32_t replyLength)
    : length_(replyLength), count_((replyLength - kHeaderSize) / kEntrySize) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0) {
        throw std::runtime_error("largest-table peer cannot listen");
    }
    // The bind used port 0, so the system chose the port; getsockname reads that choice back.
    int size = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, once the listener and port_ are set, since Serve reads them.
    thread_ = std::thread([this] { Serve(); });
}

LargestTablePeer::~LargestTablePeer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void LargestTablePeer::Serve() {
    // Polling instead of a blocking accept lets the destructor end the thread even if no client
    // ever connects.
    while (!Readable(listener_.get(), 50)) {
        if (stopping_) return;
    }
    platform::UniqueSocket connection(::accept(listener_.get(), nullptr, nullptr));
    if (!connection) return;
    for (std::uint32_t left = kRequestSize; left > 0;) {
        if (stopping_) return;
        // The request's bytes are read and dropped; only their count, 36, matters.
        if (!Readable(connection.get(), 50)) continue;
        char request[kRequestSize];
        const int got = ::recv(connection.get(), request, static_cast<int>(left), 0);
        if (got <= 0) return;
        left -= static_cast<std::uint32_t>(got);
    }

    std::uint8_t header[kHeaderSize];
    PutLE32(header, length_);
    PutLE16(header + 4, kReplyType);
    PutLE32(header + 6, count_);
    if (!SendAll(connection.get(), header, sizeof header)) return;

    std::vector<std::uint8_t> piece(kPieceEntries * kEntrySize);
    for (std::size_t i = 0; i < kPieceEntries; ++i) {
        std::uint8_t* entry = &piece[i * kEntrySize];
        PutLE32(entry, kEntrySize);
        // Serials start at 1; within one piece i stays below 43690, so the modulo never wraps.
        PutLE32(entry + 4, 1 + static_cast<std::uint32_t>(i % 9999999));
        std::memcpy(entry + 8, "150124", 6);
        PutLE32(entry + 14, 1);  // Start 1, End 0: no block
        PutLE32(entry + 18, 0);
        entry[22] = 0;
        entry[23] = 0;
    }
    for (std::uint32_t left = count_; left > 0 && !stopping_;) {
        // For a 134217728-byte reply, 5592404 entries go as 128 full pieces of 43690 and a last
        // one of 84.
        const std::uint32_t entries = std::min<std::uint32_t>(left, kPieceEntries);
        if (!SendAll(connection.get(), piece.data(), std::size_t{entries} * kEntrySize)) return;
        left -= entries;
    }
    // For that length the padding is 134217728 − 10 − 5592404 × 24 = 22 bytes; the product is
    // computed in 64 bits.
    const std::vector<std::uint8_t> rest(length_ - kHeaderSize - std::uint64_t{count_} * kEntrySize, 0);
    if (!SendAll(connection.get(), rest.data(), rest.size())) return;
    sentWhole_ = true;

    // Hold the connection until the client closes it or the peer stops.
    while (!stopping_) {
        if (!Readable(connection.get(), 50)) continue;
        char chunk[256];
        // A close or an error from the client ends the thread, and anything it sends is discarded.
        if (::recv(connection.get(), chunk, sizeof chunk, 0) <= 0) return;
    }
}
