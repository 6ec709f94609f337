#include "SocketIo.h"

#include <algorithm>

#include "DataServerWire.h"

namespace peers {

namespace {

constexpr DWORD kSliceMs = 50;
constexpr DWORD kLingerMs = 2000;
constexpr std::uint32_t kLargestSend = 64 * 1024;
// An unpaced send is given all that is left, up to this: the socket takes what it can.
constexpr std::uint64_t kLargestUnpacedSend = 1u << 30;

bool Stopped(HANDLE stop) {
    return ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

// Appends what one read gives; false when the peer has closed or the read failed.
bool ReadInto(SOCKET socket, std::string& raw, std::size_t wanted) {
    char buffer[4096];
    const int got = ::recv(socket, buffer, static_cast<int>(std::min(wanted, sizeof buffer)), 0);
    if (got <= 0) return false;
    raw.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool ReadUntilSize(SOCKET socket, HANDLE stop, std::string& raw, std::size_t size) {
    while (raw.size() < size) {
        if (WaitForSocket(socket, false, stop, INFINITE) != SocketWait::Ready) return false;
        if (!ReadInto(socket, raw, size - raw.size())) return false;
    }
    return true;
}

// As fast as the socket takes the bytes: under Wine any call between two sends costs about as
// much as the send, so the sender waits only when a send would block. The socket is
// non-blocking meanwhile; the stop is looked at once a slice, on the tick count, which costs
// no call to the wine server.
std::uint64_t SendUnpaced(SOCKET socket, const char* data, std::uint64_t size, HANDLE stop) {
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return 0;
    std::uint64_t sent = 0;
    DWORD looked = ::GetTickCount();
    while (sent < size) {
        if (::GetTickCount() - looked >= kSliceMs) {
            if (Stopped(stop)) break;
            looked = ::GetTickCount();
        }
        const int length = static_cast<int>(std::min(kLargestUnpacedSend, size - sent));
        const int result = ::send(socket, data + sent, length, 0);
        if (result != SOCKET_ERROR) {
            sent += static_cast<std::uint64_t>(result);
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) break;
        if (WaitForSocket(socket, true, stop, INFINITE) != SocketWait::Ready) break;
        looked = ::GetTickCount();
    }
    nonBlocking = 0;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    return sent;
}

}  // namespace

SocketWait WaitForSocket(SOCKET socket, bool forWriting, HANDLE stop, DWORD timeoutMs) {
    const DWORD started = ::GetTickCount();
    for (;;) {
        if (Stopped(stop)) return SocketWait::Stopped;
        const DWORD elapsed = ::GetTickCount() - started;
        if (timeoutMs != INFINITE && elapsed >= timeoutMs) return SocketWait::TimedOut;
        const DWORD slice = timeoutMs == INFINITE ? kSliceMs : std::min(kSliceMs, timeoutMs - elapsed);
        // One set only: Wine 8's server aborts on an assertion when a select that holds one
        // socket in two sets times out after a hang-up seen between its looks at the two (the
        // client's close while FinishSending waits). A reset shows in the read or write set too;
        // the exception set of a connected socket tells only of out-of-band data, which no
        // client sends.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(socket, &ready);
        timeval wait{0, static_cast<long>(slice * 1000)};
        const int result = ::select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, nullptr, &wait);
        if (result == SOCKET_ERROR) return SocketWait::Failed;
        if (result > 0) return SocketWait::Ready;
    }
}

bool ReceiveRequest(SOCKET socket, HANDLE stop, std::string& raw) {
    raw.clear();
    if (!ReadUntilSize(socket, stop, raw, kRequestHeaderSize)) return false;
    const std::uint32_t length = RequestLengthFromHeader(raw.data());
    if (length == 0) return false;
    return ReadUntilSize(socket, stop, raw, length);
}

std::uint64_t SendPaced(SOCKET socket, const char* data, std::uint64_t size, std::uint32_t pieceSize,
                        std::uint32_t pauseMs, HANDLE stop) {
    if (pieceSize == 0 && pauseMs == 0) return SendUnpaced(socket, data, size, stop);
    const std::uint64_t piece = pieceSize != 0 ? pieceSize : kLargestSend;
    std::uint64_t sent = 0;
    while (sent < size) {
        if (sent > 0 && pauseMs > 0 && ::WaitForSingleObject(stop, pauseMs) == WAIT_OBJECT_0) return sent;
        if (WaitForSocket(socket, true, stop, INFINITE) != SocketWait::Ready) return sent;
        const int length = static_cast<int>(std::min(piece, size - sent));
        const int result = ::send(socket, data + sent, length, 0);
        if (result == SOCKET_ERROR) return sent;
        sent += static_cast<std::uint64_t>(result);
    }
    return sent;
}

bool HoldOpen(SOCKET socket, HANDLE stop) {
    std::string dropped;
    for (;;) {
        if (WaitForSocket(socket, false, stop, INFINITE) != SocketWait::Ready) return !Stopped(stop);
        dropped.clear();
        if (!ReadInto(socket, dropped, 4096)) return true;
    }
}

void FinishSending(SOCKET socket, HANDLE stop) {
    ::shutdown(socket, SD_SEND);
    const DWORD started = ::GetTickCount();
    std::string dropped;
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - started;
        if (elapsed >= kLingerMs) return;
        if (WaitForSocket(socket, false, stop, kLingerMs - elapsed) != SocketWait::Ready) return;
        dropped.clear();
        if (!ReadInto(socket, dropped, 4096)) return;
    }
}

}  // namespace peers
