#pragma once

#include <winsock2.h>

#include <atomic>

namespace bench {

// The socket of a step with a limit, which the step's watchdog cuts off once the limit has
// passed. The cut closes the socket: closing is what ends a call blocked on it in another
// thread (a blocking recv or send, a select), under Wine 8 as on Windows, while a
// shutdown(SD_BOTH) from there leaves a blocking recv or a select loop on it waiting under Wine.
// Its user looks at Cut() before every call and makes none once it is set; a loop that waits in
// turns ends at its next turn. A call that starts just as the cut comes fails on the closed
// handle: the benchmarks make no new handles while one of their steps is being cut off, so the
// value is not yet another object's.
class BoundedSocket {
public:
    explicit BoundedSocket(SOCKET socket) : socket_(socket) {}
    ~BoundedSocket() { Close(); }
    BoundedSocket(const BoundedSocket&) = delete;
    BoundedSocket& operator=(const BoundedSocket&) = delete;

    SOCKET get() const noexcept { return socket_; }
    explicit operator bool() const noexcept { return socket_ != INVALID_SOCKET; }

    // From any thread, any number of times: the first call closes the socket.
    void CutOff() noexcept {
        cut_ = true;
        Close();
    }
    bool Cut() const noexcept { return cut_.load(); }

private:
    void Close() noexcept {
        if (socket_ != INVALID_SOCKET && !closed_.exchange(true)) ::closesocket(socket_);
    }

    const SOCKET socket_;
    std::atomic<bool> cut_{false};
    std::atomic<bool> closed_{false};
};

}  // namespace bench
