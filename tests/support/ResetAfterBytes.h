#pragma once

#include <atomic>
#include <cstddef>

#include "platform/SocketCalls.h"

namespace testing_support {

// Makes the reads through platform::Recv fail as Windows fails them once a peer has reset the
// connection, which Wine cannot show (it reads a reset as a clean close): after `budget` bytes
// have been read, the next read fails with WSAECONNRESET, and so does every call after it,
// peeks included. Peeks before that go to the socket and count nothing.
class ResetAfterBytes {
public:
    explicit ResetAfterBytes(std::size_t budget);

    // Calls that reached the seam so far.
    std::size_t Calls() const { return calls_.load(); }

private:
    int Recv(SOCKET socket, char* buffer, int length, int flags);

    std::atomic<std::size_t> left_;
    std::atomic<std::size_t> calls_{0};
    std::atomic<bool> reset_{false};
    platform::ScopedRecvCall seam_;
};

}  // namespace testing_support
