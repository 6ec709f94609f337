// The benchmarks' limits end what they bound, against a peer that accepts and never answers and
// one that stops halfway through its reply, neither of which closes when the other side gives
// up: every receiver of the reply benchmark and of its
// profile, the streaming copy and a poll, each with its limit cut to a few seconds.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "BenchFigures.h"
#include "BoundedPoll.h"
#include "PlainLoopbackCopy.h"
#include "ProfileReadings.h"
#include "UnresponsivePeer.h"
#include "WireClient.h"
#include "client/RequestKind.h"

namespace {

constexpr double kLimitSeconds = 2;
// What a limit may overrun: a turn of a waiting receiver, a thread's start, a loaded machine.
constexpr double kGraceSeconds = 5;
constexpr std::uint32_t kSerial = 12345;
constexpr std::uint64_t kBlockLength = 4 << 20;
constexpr std::uint64_t kReplyLength = peers::kReplyHeaderSize + peers::kReplyEntrySize + kBlockLength;

enum class Peer { Silent, StopsHalfway };

const char* PeerName(Peer peer) {
    return peer == Peer::Silent ? "ASilentPeer" : "APeerThatStopsHalfway";
}

// The peer of a case: it answers nothing, or half of the reply.
std::unique_ptr<UnresponsivePeer> MakePeer(Peer peer) {
    const auto length = static_cast<std::uint32_t>(kReplyLength);
    return std::make_unique<UnresponsivePeer>(length, peer == Peer::Silent ? 0 : length / 2);
}

struct Ended {
    std::string Failure;
    double Seconds = 0;
};

// Runs the step on a thread of its own. One still running past the limit and the grace fails
// the test; then unblock ends it, so that the thread can be joined.
Ended RunBounded(const std::function<bench::PlainOutcome()>& step, const std::function<void()>& unblock) {
    const bench::Stopwatch clock;
    std::packaged_task<bench::PlainOutcome()> task(step);
    std::future<bench::PlainOutcome> outcome = task.get_future();
    std::thread runner(std::move(task));
    const auto bound = std::chrono::duration<double>(kLimitSeconds + kGraceSeconds);
    if (outcome.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "still running " << kLimitSeconds + kGraceSeconds << " s after it began";
        unblock();
    }
    runner.join();
    Ended ended{outcome.get().Failure, clock.Seconds()};
    std::printf("[ measured ] ended after %.3f s: %s\n", ended.Seconds, ended.Failure.c_str());
    return ended;
}

void ExpectCutOffInTime(const Ended& ended, const std::string& what) {
    EXPECT_EQ(ended.Failure, bench::Text("%s cut off after its limit of %.0f s", what.c_str(), kLimitSeconds));
    EXPECT_GE(ended.Seconds, kLimitSeconds);
    EXPECT_LE(ended.Seconds, kLimitSeconds + kGraceSeconds);
}

// A test name from a receiver's description: its letters and digits, words capitalised.
std::string NameOf(const std::string& text) {
    std::string name;
    bool capital = true;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            capital = false;
        } else {
            capital = true;
        }
    }
    return name;
}

struct ReceiverCase {
    std::string Name;
    bench::PlainReceiver Receiver;
};

void PrintTo(const ReceiverCase& c, std::ostream* out) { *out << c.Name; }
void PrintTo(Peer peer, std::ostream* out) { *out << PeerName(peer); }

// What the profile's readings count; they live as long as the program.
bench::ReceptionCalls g_calls;

// The receivers of the reply benchmark: its yardstick, the server alone, and every reading of
// its profile with its buffer made once the length has come and before the request goes out.
std::vector<ReceiverCase> Receivers() {
    std::vector<ReceiverCase> cases{{"PlainReceiver", {}}};
    bench::PlainReceiver counting;
    counting.CountOnly = true;
    cases.push_back({"ServerAlone", counting});
    for (bool bufferBefore : {false, true}) {
        for (const bench::Reading& reading : bench::ProfileReadings(g_calls, bench::kClientWaitMs)) {
            cases.push_back({NameOf(reading.Name) + (bufferBefore ? "BufferBefore" : ""),
                             {reading.Read, reading.NonBlocking, bufferBefore}});
        }
    }
    return cases;
}

class ReceiverLimitTest : public ::testing::TestWithParam<std::tuple<ReceiverCase, Peer>> {};

TEST_P(ReceiverLimitTest, IsCutOffAtItsLimit) {
    const auto& [receiverCase, peerKind] = GetParam();
    const auto peer = MakePeer(peerKind);
    const std::string request = peers_test::RequestBytes(rkDayData, {{kSerial, "pass    ", "??????", 0}});
    testing_support::TempFolder folder;
    const bench::Stopwatch clock;
    const Ended ended = RunBounded(
        [&] {
            return bench::PlainExchange(peer->Port(), request, kReplyLength, kReplyLength - kBlockLength,
                                        folder / "reply.bin", clock, kLimitSeconds, receiverCase.Receiver);
        },
        [&] { peer->Stop(); });
    ExpectCutOffInTime(ended, "plain receiver");
}

INSTANTIATE_TEST_SUITE_P(Receivers, ReceiverLimitTest,
                         ::testing::Combine(::testing::ValuesIn(Receivers()),
                                            ::testing::Values(Peer::Silent, Peer::StopsHalfway)),
                         [](const ::testing::TestParamInfo<std::tuple<ReceiverCase, Peer>>& info) {
                             return std::get<0>(info.param).Name + "Against" + PeerName(std::get<1>(info.param));
                         });

// The streaming copy's peer is its own sender: one that sends nothing, or half of the bytes,
// and then waits. Nothing outside ends a copy whose limit does not fire.
class StreamingCopyLimitTest : public ::testing::TestWithParam<Peer> {};

TEST_P(StreamingCopyLimitTest, IsCutOffAtItsLimit) {
    const std::string bytes = testing_support::Pattern(kBlockLength, 5);
    const std::uint64_t sendOnly = GetParam() == Peer::Silent ? 0 : kBlockLength / 2;
    testing_support::TempFolder folder;
    const Ended ended = RunBounded(
        [&] {
            return bench::PlainLoopbackCopy(bytes.data(), bytes.size(), folder / "copy.bin", kLimitSeconds, sendOnly);
        },
        [] {});
    ExpectCutOffInTime(ended, "plain copy");
}

INSTANTIATE_TEST_SUITE_P(Senders, StreamingCopyLimitTest, ::testing::Values(Peer::Silent, Peer::StopsHalfway),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(PeerName(info.param)); });

// A poll past its limit still runs on its thread: the run ends there, failed, with the reason,
// and not before the limit. The run is a child process (the death test's): it is timed from
// here, its start included, which only adds to what it waited.
class PollLimitTest : public bench::BoundedPollFixture, public ::testing::WithParamInterface<Peer> {};

TEST_P(PollLimitTest, EndsTheRunWithItsReason) {
    const auto peer = MakePeer(GetParam());
    AddServer("127.0.0.1", peer->Port(), {kSerial});
    const DWORD limitMs = static_cast<DWORD>(kLimitSeconds * 1000);
    const bench::Stopwatch clock;
    EXPECT_EXIT(PollWithinLimit(limitMs), ::testing::ExitedWithCode(1),
                bench::Text("FAILED: poll cut off after its limit of %.0f s", kLimitSeconds));
    const double seconds = clock.Seconds();
    std::printf("[ measured ] the run ended %.3f s after the poll began, its start included\n", seconds);
    EXPECT_GE(seconds, kLimitSeconds);
    EXPECT_LE(seconds, kLimitSeconds + kGraceSeconds);
}

INSTANTIATE_TEST_SUITE_P(Peers, PollLimitTest, ::testing::Values(Peer::Silent, Peer::StopsHalfway),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(PeerName(info.param)); });

}  // namespace
