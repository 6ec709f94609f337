/*
 * Stands in for the receive seam: each call is counted, and reads pass to the socket until the
 * byte budget is spent, after which every call fails with WSAECONNRESET.
 */
#include "support/ResetAfterBytes.h"

#include <algorithm>

namespace testing_support {

ResetAfterBytes::ResetAfterBytes(std::size_t budget)
    : left_(budget), seam_([this](SOCKET socket, char* buffer, int length, int flags) {
          return Recv(socket, buffer, length, flags);
      }) {}

int ResetAfterBytes::Recv(SOCKET socket, char* buffer, int length, int flags) {
    ++calls_;
    if (!reset_ && (flags & MSG_PEEK)) return ::recv(socket, buffer, length, flags);
    if (reset_ || left_ == 0) {
        reset_ = true;
        ::WSASetLastError(WSAECONNRESET);
        return SOCKET_ERROR;
    }
    // Capping the request at what is left stops the reads exactly at the budget: with 3 left and
    // length 10, at most 3 are read.
    const int asked = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length), left_));
    const int got = ::recv(socket, buffer, asked, flags);
    if (got > 0) left_ -= static_cast<std::size_t>(got);
    return got;
}

}  // namespace testing_support
