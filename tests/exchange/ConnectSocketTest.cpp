#include <gtest/gtest.h>

#include "SocketProbe.h"
#include "client/ConnectSocket.h"
#include "support/SilentListener.h"

using namespace exchange_tests;
using testing_support::SilentListener;

namespace {

const auto kNotTerminated = [] { return false; };

// A port that nothing listens on: one just given up.
std::uint16_t ClosedPort() {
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

TEST(ConnectSocketTest, ARefusedConnectFailsAtOnce) {
    auto socket = NewSocket();
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ConnectSocket(socket.get(), Loopback(ClosedPort()), kNotTerminated), ConnectOutcome::Failed);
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
    EXPECT_LT(elapsed, 300u + 500u + 200u);
}

}  // namespace
