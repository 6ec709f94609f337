/*
 * Drives ConnectSocket against local listeners to pin down its outcomes: a connect that succeeds
 * and leaves the socket non-blocking, a refused port that fails at once, a listener with a full
 * backlog that never answers and fails at the limit, and a termination request that cuts such a
 * wait short.
 */
#include <gtest/gtest.h>

#include "SocketProbe.h"
#include "client/ConnectSocket.h"
#include "platform/Socket.h"
#include "support/SilentListener.h"

using namespace exchange_tests;
using testing_support::SilentListener;

namespace {

const auto kNotTerminated = [] { return false; };

// A port that nothing listens on: one just given up.
std::uint16_t ClosedPort() {
    // The listener closes when this function returns, so its port is left with nothing listening.
    SilentListener listener;
    return listener.Port();
}

TEST(ConnectSocketTest, ConnectsAndLeavesTheSocketNonBlocking) {
    SilentListener listener;
    auto socket = NewSocket();
    EXPECT_EQ(ConnectSocket(socket.get(), listener.Address(), kNotTerminated), ConnectOutcome::Connected);
    EXPECT_TRUE(listener.HasWaitingConnection());
    EXPECT_TRUE(IsNonBlocking(socket.get())) << "the sends and reads of the exchange must never block";
}

// The refusal shows only in select's exception set: a wait on the write set alone would sit
// out the whole limit.
TEST(ConnectSocketTest, ARefusedConnectFailsAtOnce) {
    // Held for the whole test, because the listener made inside ClosedPort is gone before the
    // socket is created.
    const platform::WinsockStartup winsock(MAKEWORD(2, 2));
    ASSERT_TRUE(winsock.Started());
    const std::uint16_t port = ClosedPort();
    auto socket = NewSocket();
    ASSERT_TRUE(socket) << "a socket made outside a Winsock start-up fails its connect without trying";
    const DWORD start = ::GetTickCount();
    // The 10000 ms limit is far above the 3000 ms bound below, so passing shows the refusal was
    // seen and not waited out.
    EXPECT_EQ(ConnectSocket(socket.get(), Loopback(port), kNotTerminated, ConnectLimits{100, 10000}),
              ConnectOutcome::Failed);
    // The tick difference is unsigned, so a wrap of GetTickCount between the two readings still
    // gives the right span.
    EXPECT_LT(::GetTickCount() - start, 3000u);
}

TEST(ConnectSocketTest, AConnectThatIsNeverAnsweredFailsAtTheLimit) {
    SilentListener listener;
    listener.FillBacklog();
    auto socket = NewSocket();
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ConnectSocket(socket.get(), listener.Address(), kNotTerminated, ConnectLimits{100, 1500}),
              ConnectOutcome::Failed);
    const DWORD elapsed = ::GetTickCount() - start;
    // Bounds around the 1500 ms limit given in ConnectLimits, with 100 ms below and 1000 ms above.
    EXPECT_GE(elapsed, 1400u);
    EXPECT_LT(elapsed, 2500u);
}

TEST(ConnectSocketTest, ARequestToTerminateEndsANeverAnsweredConnectWithinOneSlice) {
    SilentListener listener;
    listener.FillBacklog();
    auto socket = NewSocket();
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ConnectSocket(socket.get(), listener.Address(), TerminatedAfter(300)), ConnectOutcome::Terminated);
    const DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 300u);
    // The bound is the 300 ms mark plus 500 ms for one slice plus 200 ms spare, so under 1 s.
    EXPECT_LT(elapsed, 300u + 500u + 200u);
}

}  // namespace
