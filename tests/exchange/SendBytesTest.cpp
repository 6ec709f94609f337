/*
 * Tests SendBytes on a non-blocking loopback socket against a peer that never reads, a termination
 * callback that fires in the middle of a send, and a peer that reads with pauses. Each test sends
 * the same 1 MiB request through a socket with a small send buffer to a peer with a tiny receive
 * buffer, so the send must wait for room many times. It then checks the outcome, the time taken
 * and the bytes the peer actually got.
 */
#include <gtest/gtest.h>

#include "SocketProbe.h"
#include "client/SendBytes.h"
#include "support/ScriptedPeer.h"
#include "support/SilentListener.h"
#include "support/TestSupport.h"

using namespace exchange_tests;
using testing_support::Pattern;
using testing_support::ScriptedPeer;
using testing_support::SilentListener;

namespace {

// Never asks to stop, so only the limits or a finished send can end these calls.
const auto kNotTerminated = [] { return false; };

// Small buffers on both sides, so that a megabyte is far more than the connection takes.
constexpr int kSmallBuffer = 8192;
constexpr int kTinyReceiveBuffer = 1024;
// Built once and shared by every test, so what a peer got can be compared with a prefix of the
// same 1,048,576 bytes.
const std::string& Request() {
    static const std::string bytes = Pattern(1 << 20, 7);
    return bytes;
}

// ADD_FAILURE is used instead of an ASSERT because gtest's fatal assertions can only be used in
// functions that return void. The connect runs while the socket still blocks, and the socket
// becomes non-blocking only afterwards.
platform::UniqueSocket ConnectedTo(std::uint16_t port) {
    auto socket = NewSocket(kSmallBuffer);
    const sockaddr_in address = Loopback(port);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect";
    }
    u_long nonBlocking = 1;
    EXPECT_EQ(::ioctlsocket(socket.get(), FIONBIO, &nonBlocking), 0) << "an exchange's socket is non-blocking";
    return socket;
}

// The bounds of 1000 ms and 2500 ms tie the failure to the 1000 given in SendLimits, because a
// full megabyte could never drain into a listener that does not read.
TEST(SendBytesTest, ARequestThatIsNeverReadFailsAfterTheStallLimit) {
    SilentListener listener(kTinyReceiveBuffer);
    auto socket = ConnectedTo(listener.Port());
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(SendBytes(socket.get(), Request().data(), Request().size(), kNotTerminated, SendLimits{100, 1000}),
              SendOutcome::Failed);
    const DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 2500u);
    // The socket is closed before the listener reads, so the listener sees exactly what left
    // before the failure and then the end of the stream.
    socket.reset();

    const std::string seen = listener.AcceptAndRead(1000);
    EXPECT_GT(seen.size(), 0u);
    EXPECT_LT(seen.size(), Request().size());
    // A non-empty strict prefix shows that part of the request went out, in order, and the rest
    // never did.
    EXPECT_TRUE(seen == Request().substr(0, seen.size())) << "what went out is the start of the request";
}

// The upper bound allows one 500 ms slice past the 300 ms mark, plus 200 ms of scheduling slack.
TEST(SendBytesTest, ARequestToTerminateEndsAStalledSendWithinOneSlice) {
    SilentListener listener(kTinyReceiveBuffer);
    auto socket = ConnectedTo(listener.Port());
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(SendBytes(socket.get(), Request().data(), Request().size(), TerminatedAfter(300)),
              SendOutcome::Terminated);
    const DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 300u);
    EXPECT_LT(elapsed, 300u + 500u + 200u);
}

TEST(SendBytesTest, APeerThatKeepsReadingGetsEveryByteInOrder) {
    // Each pause stalls the send for less than the limit; together they last longer.
    const std::size_t half = Request().size() / 2;
    // Each 700 ms pause stays under the 1000 limit, but together they take at least 1400 ms. So
    // reaching Sent after 1200 ms or more shows that progress resets the stall count.
    ScriptedPeer peer({ScriptedPeer::Pause(700), ScriptedPeer::Expect(half), ScriptedPeer::Pause(700),
                       ScriptedPeer::Expect(Request().size() - half), ScriptedPeer::Hold()},
                      kTinyReceiveBuffer);
    auto socket = ConnectedTo(peer.Port());
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(SendBytes(socket.get(), Request().data(), Request().size(), kNotTerminated, SendLimits{100, 1000}),
              SendOutcome::Sent);
    EXPECT_GE(::GetTickCount() - start, 1200u);
    // SendBytes can return while bytes are still in flight, so wait until the peer holds them all
    // before comparing.
    ASSERT_TRUE(testing_support::PollUntil([&] { return peer.Received().size() >= Request().size(); }, 10000, 20));
    EXPECT_TRUE(peer.Received() == Request());
}

}  // namespace
