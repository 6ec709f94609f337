/*
 * Exercises ReceiveBytes against a scripted peer on loopback, through its wait in milliseconds,
 * flags and wanted count: a read keeps going while data keeps arriving, stops with what it has
 * when a wait passes empty, gives -1 once a close or an exceptional condition shows with nothing
 * left to return, stops at its next turn on a termination request, and with MSG_PEEK waits once
 * and leaves the bytes queued.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "client/ReceiveBytes.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

using testing_support::ScriptedPeer;

namespace {

const auto kNotTerminated = [] { return false; };

// So many bytes have come and wait in the socket to be read.
bool Queued(SOCKET socket, u_long count) {
    // FIONREAD gives the bytes waiting unread; waiting for them keeps a first read from racing the
    // peer's send.
    return testing_support::PollUntil(
        [&] {
            u_long queued = 0;
            return ::ioctlsocket(socket, FIONREAD, &queued) == 0 && queued >= count;
        },
        10000, 1);
}

TEST(ReceiveBytesTest, KeepsReadingWhileDataKeepsComing) {
    ScriptedPeer peer({ScriptedPeer::Send("abc"), ScriptedPeer::Pause(100), ScriptedPeer::Send("defg"),
                       ScriptedPeer::Pause(100), ScriptedPeer::Send("hij"), ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    char buffer[16] = {};
    // Each 100 ms pause is shorter than the 500 ms wait, so the read carries on through both
    // pauses until all 10 bytes are in.
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 500, 0, 10, kNotTerminated), 10);
    EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
}

TEST(ReceiveBytesTest, AWaitWithoutDataReturnsWhatHasCome) {
    ScriptedPeer peer({ScriptedPeer::Send("12345"), ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    char buffer[16];
    const DWORD start = ::GetTickCount();
    // Only 5 of the 10 wanted bytes come; the empty wait of about 300 ms that follows ends the
    // read with those 5.
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 300, 0, 10, kNotTerminated), 5);
    EXPECT_GE(::GetTickCount() - start, 250u);
    // No data and no close give 0, unlike the -1 of a closed connection.
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 100, 0, 10, kNotTerminated), 0);
}

TEST(ReceiveBytesTest, AClosedConnectionEndsTheReadWithWhatCameOrFails) {
    {
        ScriptedPeer peer({ScriptedPeer::Send("12345"), ScriptedPeer::Close()});
        auto socket = peer.Connect();
        char buffer[16];
        EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, kNotTerminated), 5);
        // The close shows only once the bytes before it have been returned.
        EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, kNotTerminated), -1);
    }
    {
        ScriptedPeer peer({ScriptedPeer::Close()});
        auto socket = peer.Connect();
        char buffer[16];
        EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, kNotTerminated), -1);
    }
}

TEST(ReceiveBytesTest, ARequestToTerminateEndsTheReadAtItsNextTurn) {
    ScriptedPeer peer({ScriptedPeer::Send("123"), ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    char buffer[16];
    std::atomic<int> turns{0};
    // Terminated from the second check on: the first turn reads, the next one stops.
    auto terminatedAfterFirst = [&] { return turns++ > 0; };
    // The 3 bytes must be queued already so the first turn finds them.
    ASSERT_TRUE(Queued(socket.get(), 3));
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, terminatedAfterFirst), 3);
    // A termination with nothing read gives 0, not -1.
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 2000, 0, 10, [] { return true; }), 0);
}

TEST(ReceiveBytesTest, AnExceptionalConditionFailsTheWaitThatSeesItAndKeepsTheBytesBefore) {
    // The bytes at hand are read first; the out-of-band byte shows at the wait that follows.
    ScriptedPeer peer({ScriptedPeer::Send("abc"), ScriptedPeer::Pause(200), ScriptedPeer::SendUrgent("!"),
                       ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    ASSERT_TRUE(Queued(socket.get(), 3));
    // The same state object goes into both calls.
    TReceiveState state;
    char buffer[16] = {};
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 5000, 0, 10, kNotTerminated, state), 3);
    EXPECT_LT(::GetTickCount() - start, 2000u) << "the wait ended at the condition, not at its time-out";
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 5000, 0, 10, kNotTerminated, state), -1);
}

TEST(ReceiveBytesTest, PeekLeavesTheBytesQueued) {
    ScriptedPeer peer({ScriptedPeer::Send(testing_support::Bytes({0x10, 0, 0, 0}) + "rest"), ScriptedPeer::Hold()});
    auto socket = peer.Connect();
    ASSERT_TRUE(Queued(socket.get(), 8));
    char buffer[16] = {};
    // Peeks the 4-byte header only; all 8 bytes stay queued, so the plain read after it returns
    // the header again followed by "rest".
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 500, MSG_PEEK, 4, kNotTerminated), 4);
    EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 500, 0, 8, kNotTerminated), 8);
    EXPECT_EQ(std::string(buffer + 4, 4), "rest");
}

TEST(ReceiveBytesTest, PeekWaitsOnceAndFailsOnAClose) {
    {
        ScriptedPeer peer({ScriptedPeer::Hold()});
        auto socket = peer.Connect();
        char buffer[4];
        // With nothing queued a peek returns 0 after its one wait, and likewise when termination
        // is already requested.
        EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 200, MSG_PEEK, 4, kNotTerminated), 0);
        EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 200, MSG_PEEK, 4, [] { return true; }), 0);
    }
    {
        ScriptedPeer peer({ScriptedPeer::Close()});
        auto socket = peer.Connect();
        char buffer[4];
        // The one wait lasts until the close has come.
        EXPECT_EQ(ReceiveBytes(socket.get(), buffer, 10000, MSG_PEEK, 4, kNotTerminated), -1);
    }
}

}  // namespace
