#include <gtest/gtest.h>

#include "client/ReceiveBytes.h"
#include "support/ResetAfterBytes.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

using testing_support::ResetAfterBytes;
using testing_support::ScriptedPeer;

// Reads that fail as they fail on Windows when the peer resets the connection.
namespace {

const auto kNotTerminated = [] { return false; };

// Waits until the peer's bytes are queued, so that one call reads on until the reset.
void WaitQueued(SOCKET socket, u_long count) {
    ASSERT_TRUE(testing_support::PollUntil(
        [&] {
            u_long queued = 0;
            return ::ioctlsocket(socket, FIONREAD, &queued) == 0 && queued >= count;
        },
        5000, 5));
}

struct FailureCase {
    const char* name;
    std::size_t budget;  // bytes read before the reset
    int first;           // what the call that meets the reset returns
};

class ReceiveFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReceiveFailureTest, KeepsTheBytesOfTheCallAndFailsTheNextAtOnce) {
    ScriptedPeer peer({ScriptedPeer::Send("0123456789abcdef"), ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    WaitQueued(socket.get(), 16);
    ResetAfterBytes reset(GetParam().budget);
    TReceiveState state;
    char buffer[16] = {};
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 16, kNotTerminated, state), GetParam().first);
    if (GetParam().first > 0) {
        EXPECT_EQ(std::string(buffer, GetParam().first), std::string("0123456789abcdef", GetParam().first));
    }

    // The next call with the same state fails without asking the socket or waiting.
    const std::size_t calls = reset.Calls();
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 16, kNotTerminated, state), -1);
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, MSG_PEEK, 4, kNotTerminated, state), -1);
    EXPECT_LT(::GetTickCount() - start, 1000u);
    if (GetParam().first > 0) {
        EXPECT_EQ(reset.Calls(), calls);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveFailureTest,
                         ::testing::Values(FailureCase{"BeforeAnyByte", 0, -1}, FailureCase{"AfterOneByte", 1, 1},
                                           FailureCase{"AfterPartOfTheWanted", 10, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveFailureTest, AFreshStateAsksTheSocketAgain) {
    ScriptedPeer peer({ScriptedPeer::Send("0123456789"), ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    WaitQueued(socket.get(), 10);
    ResetAfterBytes reset(4);
    TReceiveState first;
    char buffer[16];
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, kNotTerminated, first), 4);
    const std::size_t calls = reset.Calls();
    TReceiveState second;
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, kNotTerminated, second), -1);
    EXPECT_GT(reset.Calls(), calls) << "the failure belongs to the state that met it";
}

}  // namespace
