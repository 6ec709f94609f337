/*
 * Builds the profile's receivers: five ReadSome functions that differ only in what they call
 * between two recv calls, each counting its recv, select, ioctlsocket and ReceiveBytes calls into
 * one caller-owned ReceptionCalls. WaitReadable is the shared wait (one select on the read and
 * exception sets), Read the counted recv, and SelectThenRead repeats the wait in waitMs turns
 * until data, a failure or the cut-off. The lambdas capture a pointer to the counts, so the
 * caller's ReceptionCalls must outlive the returned readings and can be reset between receptions.
 */
#include "ProfileReadings.h"

#include "client/ReceiveBytes.h"

namespace bench {

namespace {

enum class Readiness { Readable, Nothing, Failed };

// The client's wait: the read and the exception sets, waitMs.
Readiness WaitReadable(SOCKET socket, unsigned waitMs, ReceptionCalls& calls) {
    fd_set readSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &readSet);
    FD_SET(socket, &exceptSet);
    // Example: waitMs 1500 gives 1 s and 500000 µs; 500 gives 0 s and 500000 µs.
    timeval wait{static_cast<long>(waitMs / 1000), static_cast<long>((waitMs % 1000) * 1000)};
    ++calls.Waits;
    // Winsock ignores select's first argument, hence 0.
    const int ready = ::select(0, &readSet, nullptr, &exceptSet, &wait);
    // An error or the socket in the exception set is a failure; a timeout with nothing readable is
    // Nothing.
    if (ready < 0 || FD_ISSET(socket, &exceptSet)) return Readiness::Failed;
    return FD_ISSET(socket, &readSet) ? Readiness::Readable : Readiness::Nothing;
}

int Read(SOCKET socket, char* buffer, int wanted, ReceptionCalls& calls) {
    // Every recv is counted, including those that end with WSAEWOULDBLOCK.
    ++calls.Reads;
    return ::recv(socket, buffer, wanted, 0);
}

// Waits in turns until the socket is readable, then reads.
int SelectThenRead(const BoundedSocket& socket, char* buffer, int wanted, unsigned waitMs, ReceptionCalls& calls) {
    while (!socket.Cut()) {
        switch (WaitReadable(socket.get(), waitMs, calls)) {
            case Readiness::Failed: return -1;
            // A timeout starts another wait; Cut() is checked between waits, so a cut ends the
            // loop within one turn.
            case Readiness::Nothing: continue;
            case Readiness::Readable: return Read(socket.get(), buffer, wanted, calls);
        }
    }
    return -1;
}

}  // namespace

std::vector<Reading> ProfileReadings(ReceptionCalls& calls, unsigned waitMs) {
    // Captured as a pointer so that each lambda updates the caller's counts, which can be reset
    // between receptions.
    ReceptionCalls* const counts = &calls;
    const ReadSome plain = [counts](const BoundedSocket& socket, char* buffer, int wanted) {
        return Read(socket.get(), buffer, wanted, *counts);
    };
    const ReadSome selectFirst = [counts, waitMs](const BoundedSocket& socket, char* buffer, int wanted) {
        return SelectThenRead(socket, buffer, wanted, waitMs, *counts);
    };
    const ReadSome queryFirst = [counts, waitMs](const BoundedSocket& socket, char* buffer, int wanted) {
        u_long queued = 0;
        ++counts->Queries;
        // A failed query fails the read without a recv.
        if (::ioctlsocket(socket.get(), FIONREAD, &queued) != 0) return -1;
        return queued > 0 ? Read(socket.get(), buffer, wanted, *counts)
                          : SelectThenRead(socket, buffer, wanted, waitMs, *counts);
    };
    const ReadSome readFirst = [counts, waitMs](const BoundedSocket& socket, char* buffer, int wanted) {
        while (!socket.Cut()) {
            const int got = Read(socket.get(), buffer, wanted, *counts);
            // Data, a close or any failure other than WSAEWOULDBLOCK is returned; would-block
            // leads to one wait, after which the read is tried again whether or not data was
            // reported.
            if (got >= 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) return got;
            if (WaitReadable(socket.get(), waitMs, *counts) == Readiness::Failed) return -1;
        }
        return -1;
    };
    const ReadSome clientRoutine = [counts, waitMs](const BoundedSocket& socket, char* buffer, int wanted) {
        // Turns that end with nothing read go on, as the client's do, until the cut-off (its
        // request to terminate) or, should that be missed, until no data has come for as long
        // as the client allows: every call ends with data or with a failure.
        const DWORD began = ::GetTickCount();
        // Unsigned tick arithmetic keeps the elapsed time right across a wrap of GetTickCount.
        while (!socket.Cut() && ::GetTickCount() - began < kClientSilenceLimitMs) {
            ++counts->Turns;
            const int got = ReceiveBytes(socket.get(), buffer, waitMs, 0, wanted, [&] { return socket.Cut(); });
            // 0 is a turn with nothing read, so the loop goes on; this reader never returns 0, and
            // giving up yields -1.
            if (got != 0) return got;
        }
        return -1;
    };
    // The last field is NonBlocking: only the read-first receiver and the client's routine expect
    // a non-blocking socket.
    return {
        {"plain blocking recv loop", ReadingKind::Plain, plain, false},
        {Text("select (read and exception sets, %u ms), then recv", waitMs), ReadingKind::Plain, selectFirst, false},
        {"ioctlsocket(FIONREAD) first, then recv, or select and recv when nothing is queued", ReadingKind::Plain,
         queryFirst, false},
        {"non-blocking recv first, select only after WSAEWOULDBLOCK", ReadingKind::Plain, readFirst, true},
        {"the client's ReceiveBytes on a non-blocking socket", ReadingKind::ClientRoutine, clientRoutine, true},
    };
}

}  // namespace bench
