// Reply throughput: one reply of 200 MiB and one of 500 MiB (the protocol's cap) from the test
// data server into the store, through the real client thread of a service object in this
// process, started as the scheduler starts it. Its yardstick is a plain receiver of the same
// shape (the whole reply into one fresh buffer, then written) against the same server and the
// same request, taken in turns with the client in every round; a plain streaming copy from
// memory stays as the absolute yardstick. The server alone, its reply only counted, shows in the
// same rounds that it keeps up with the fastest receiver, so that the ratio measures the
// client. The profile sets receivers that differ only in what they call between two reads beside
// the client's own read routine and its poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "BenchFigures.h"
#include "BoundedPoll.h"
#include "PlainLoopbackCopy.h"
#include "ProfileReadings.h"
#include "WireClient.h"
#include "client/RequestKind.h"
#include "platform/FileSystem.h"
#include "platform/SocketCalls.h"

namespace {

constexpr std::uint32_t kSerial = 12345;
constexpr char kDayFile[] = "0012345-240115.bin";
constexpr std::uint32_t kSeed = 7;
// The plain receiver, the client and the server alone take turns in every round, each first
// after the streaming copy in as many rounds as the others, so that whatever the turn after the
// copy pays falls on each of them alike.
constexpr int kTurns = 3;
constexpr int kRounds = 3 * kTurns;
constexpr int kProfileRounds = 7;
constexpr std::uint64_t kLargestReply = 524288000;
constexpr std::uint64_t kHeaderLength = peers::kReplyHeaderSize + peers::kReplyEntrySize;
constexpr double kRatioGoal = 0.9;
// The server alone may take this much longer than the streaming copy and still keep up.
constexpr double kServerAloneGoal = 1.25;
// No copy, exchange or poll of these replies takes a tenth of this on a machine of its own.
constexpr double kExchangeLimitSeconds = 180;
constexpr DWORD kPollLimitMs = 600000;

struct ReplyCase {
    std::uint64_t Length;  // the whole reply: header, one entry and one block
};
const ReplyCase kCases[] = {{200ull << 20}, {kLargestReply}};

std::string SizeName(std::uint64_t length) {
    return bench::Text("%llu MiB", static_cast<unsigned long long>(length >> 20));
}

class ReplyThroughput : public bench::BoundedPollFixture, public ::testing::WithParamInterface<ReplyCase> {
protected:
    // The data server of the poll, noting on clock_ when each reply is built and about to go
    // out: the receivers are timed from there, without the server's read of the day.
    std::uint16_t AddTimedDataServer(const peers::ReplyLimits& limits) {
        const std::string root = folder_ / "server0";
        platform::CreateDir(root);
        peers::DataServerOptions options;
        options.Root = root;
        options.Limits = limits;
        options.ReplyReady = [this] { replyReady_ = clock_.Seconds(); };
        servers_.push_back(std::make_unique<peers::DataServer>(options));
        serverRoots_.push_back(root);
        AddServer("127.0.0.1", servers_.back()->Port(), {kSerial});
        return servers_.back()->Port();
    }

    // The server's day file that fills the reply, and the request the client sends for it with
    // an empty store (checked against what the server got).
    void SetUpReply() {
        replyLength_ = GetParam().Length;
        blockLength_ = replyLength_ - kHeaderLength;
        peers::ReplyLimits limits;
        limits.MaxBlock = kLargestReply;
        port_ = AddTimedDataServer(limits);
        const std::string serverFolder = ServerRoot(0) + "\\0012345";
        ASSERT_TRUE(::CreateDirectoryA(serverFolder.c_str(), nullptr));
        ASSERT_TRUE(bench::WritePatternFile(serverFolder + "\\" + kDayFile, blockLength_, kSeed));
        localFile_ = service_.DataFolder + "\\0012345\\" + kDayFile;
        request_ = peers_test::RequestBytes(rkDayData, {{kSerial, "pass    ", "??????", 0}});
    }

    // Seconds of one streaming copy, removed again; the bytes are compared when asked.
    double StreamingCopy(const char* bytes, std::uint64_t size, bool compare) {
        const std::string file = folder_ / "plain.bin";
        const bench::PlainOutcome copy = bench::PlainLoopbackCopy(bytes, size, file, kExchangeLimitSeconds);
        EXPECT_EQ(copy.Failure, "");
        EXPECT_EQ(bench::FileSize(file), size);
        if (compare) {
            EXPECT_TRUE(bench::FileHoldsPattern(file, size, kSeed));
        }
        ::DeleteFileA(file.c_str());
        return copy.Seconds;
    }

    struct Timed {
        double Whole = -1;      // from the start of the exchange (or the poll) to its end
        double FromReply = -1;  // from the server's reply being ready to the end
    };

    Timed TimePlainExchange(bool compare, const bench::PlainReceiver& receiver = {}) {
        const std::string file = folder_ / "reply.bin";
        replyReady_ = -1;
        const double started = clock_.Seconds();
        const bench::PlainOutcome exchange = bench::PlainExchange(port_, request_, replyLength_, kHeaderLength, file,
                                                                  clock_, kExchangeLimitSeconds, receiver);
        EXPECT_EQ(exchange.Failure, "");
        Timed timed;
        if (exchange.Seconds > 0 && replyReady_ > 0) {
            timed = Timed{exchange.Seconds - started, exchange.Seconds - replyReady_};
        }
        EXPECT_EQ(bench::FileSize(file), blockLength_);
        if (compare) {
            EXPECT_TRUE(bench::FileHoldsPattern(file, blockLength_, kSeed));
        }
        ::DeleteFileA(file.c_str());
        return timed;
    }

    // The server alone: its reply read by a receiver that only counts it. Seconds from the
    // reply being ready to its last byte counted.
    double TimeServerAlone() {
        replyReady_ = -1;
        bench::PlainReceiver counting;
        counting.CountOnly = true;
        const bench::PlainOutcome exchange = bench::PlainExchange(port_, request_, replyLength_, kHeaderLength, "",
                                                                  clock_, kExchangeLimitSeconds, counting);
        EXPECT_EQ(exchange.Failure, "");
        return exchange.Seconds > 0 && replyReady_ > 0 ? exchange.Seconds - replyReady_ : -1;
    }

    Timed TimePoll() {
        replyReady_ = -1;
        const double started = clock_.Seconds();
        PollWithinLimit(kPollLimitMs);
        const double ended = clock_.Seconds();
        Timed timed;
        if (replyReady_ > 0) timed = Timed{ended - started, ended - replyReady_};
        EXPECT_TRUE(bench::FileHoldsPattern(localFile_, blockLength_, kSeed));
        EXPECT_TRUE(::DeleteFileA(localFile_.c_str()));
        return timed;
    }

    const bench::Stopwatch clock_;
    std::atomic<double> replyReady_{-1};
    std::uint64_t replyLength_ = 0;
    std::uint64_t blockLength_ = 0;
    std::uint16_t port_ = 0;
    std::string localFile_;
    std::string request_;
};

std::string Throughput(std::uint64_t bytes, double seconds) {
    return bench::Text("%.0f MiB/s (%.3f s)", bytes / bench::kMiB / seconds, seconds);
}

TEST_P(ReplyThroughput, BesideAPlainReceiverOfTheSameServer) {
    SetUpReply();
    std::vector<double> firstTouch, streaming, alone, plain, plainWhole, client, poll, beforeReply, ratios;
    for (int round = 0; round < kRounds; ++round) {
        {
            const bench::Stopwatch clock;
            std::unique_ptr<char[]> fresh(new char[blockLength_]);
            std::memset(fresh.get(), round, blockLength_);
            firstTouch.push_back(clock.Seconds());
        }
        {
            // The sender's bytes exist only for this copy: the server and the client need their memory.
            std::unique_ptr<char[]> bytes(new char[blockLength_]);
            bench::FillPattern(bytes.get(), blockLength_, 0, kSeed);
            streaming.push_back(StreamingCopy(bytes.get(), blockLength_, round == 0));
        }
        // In turns, so that none of them always meets the machine's load first.
        Timed plainTimed, clientTimed;
        double aloneSeconds = -1;
        for (int turn = 0; turn < kTurns; ++turn) {
            switch ((turn + round) % kTurns) {
                case 0: plainTimed = TimePlainExchange(round == 0); break;
                case 1: clientTimed = TimePoll(); break;
                default: aloneSeconds = TimeServerAlone(); break;
            }
        }
        ASSERT_GT(plainTimed.FromReply, 0.0) << "round " << round;
        ASSERT_GT(clientTimed.FromReply, 0.0) << "round " << round;
        ASSERT_GT(aloneSeconds, 0.0) << "round " << round;
        alone.push_back(aloneSeconds);
        plain.push_back(plainTimed.FromReply);
        plainWhole.push_back(plainTimed.Whole);
        client.push_back(clientTimed.FromReply);
        poll.push_back(clientTimed.Whole);
        beforeReply.push_back(clientTimed.Whole - clientTimed.FromReply);
        ratios.push_back(plainTimed.FromReply / clientTimed.FromReply);
        std::printf("round %d: streaming %.3f s, server alone %.3f s, plain receiver %.3f s, client %.3f s, "
                    "ratio %.2f\n",
                    round, streaming.back(), alone.back(), plain.back(), client.back(), ratios.back());
    }
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), BlockLine(kSerial, "150124", std::uint32_t(blockLength_))), kRounds);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Приём завершён"), kRounds);
    EXPECT_EQ(log.size(), std::size_t{kRounds} * 4) << "start, server, block, end: no failure line";
    const auto requests = servers_[0]->Requests();
    EXPECT_EQ(requests.size(), std::size_t{kRounds} * kTurns);
    for (const auto& received : requests) EXPECT_EQ(received.Raw, request_) << "connection " << received.Connection;

    const double streamingSeconds = bench::Median(streaming);
    const double aloneSeconds = bench::Median(alone);
    const double clientSeconds = bench::Median(client);
    const double ratio = bench::Median(ratios);
    const std::string what = bench::Text("Reply of %s (%llu bytes)", SizeName(replyLength_).c_str(),
                                         static_cast<unsigned long long>(replyLength_));
    bench::PrintRow(what + ": plain streaming copy from memory, each piece written as it comes",
                    Throughput(blockLength_, streamingSeconds));
    bench::PrintRow(what + bench::Text(": the server alone, its reply only counted into one reused %d MiB buffer, "
                                       "from its reply built",
                                       bench::kCountingBufferBytes >> 20),
                    Throughput(blockLength_, aloneSeconds));
    const double aloneShare = aloneSeconds / streamingSeconds;
    bench::PrintRow(what + ": the server alone / the streaming copy, in time (the server keeps up with the fastest "
                           "receiver)",
                    bench::Text("%.2f", aloneShare), bench::Text("<= %.2f", kServerAloneGoal),
                    aloneShare <= kServerAloneGoal ? "met" : "NOT met");
    bench::PrintRow(what + ": plain receiver of the client's shape, test data server, from its reply built",
                    Throughput(blockLength_, bench::Median(plain)));
    bench::PrintRow(what + ": client, same server and request, from its reply built to the poll's end",
                    Throughput(blockLength_, clientSeconds));
    bench::PrintRow(what + ": whole poll of the client thread", Throughput(blockLength_, bench::Median(poll)));
    bench::PrintRow(what + ": of it, before the reply is built (the server reads the day)",
                    bench::Text("%.3f s", bench::Median(beforeReply)));
    bench::PrintRow(what + ": plain receiver, whole exchange", Throughput(blockLength_, bench::Median(plainWhole)));
    bench::PrintRow(what + ": a fresh buffer of that size, allocated and filled once",
                    bench::Text("%.3f s", bench::Median(firstTouch)));
    bench::PrintRow(what + bench::Text(": client / plain receiver of the same server, median of the %d rounds' ratios "
                                       "(their range)",
                                       kRounds),
                    bench::Text("%.2f (%.2f to %.2f)", ratio, *std::min_element(ratios.begin(), ratios.end()),
                                *std::max_element(ratios.begin(), ratios.end())),
                    bench::Text(">= %.2f", kRatioGoal), ratio >= kRatioGoal ? "met" : "NOT met");
    bench::PrintRow(what + ": client / plain streaming copy", bench::Text("%.2f", streamingSeconds / clientSeconds));
}

// Where the reception's time goes: plain receivers that differ only in what comes between two
// reads, beside the client's own read routine and the client's poll.
TEST_P(ReplyThroughput, ProfileOfTheReception) {
    SetUpReply();
    bench::ReceptionCalls calls;
    const std::vector<bench::Reading> readings = bench::ProfileReadings(calls, bench::kClientWaitMs);
    // The client's reads are counted through its recv seam: each that finds nothing is followed
    // by one wait.
    std::uint64_t clientReads = 0, clientEmptyReads = 0;
    const auto countClientReads = [&](SOCKET socket, char* buffer, int length, int flags) {
        const int got = ::recv(socket, buffer, length, flags);
        if (!(flags & MSG_PEEK)) {
            ++clientReads;
            if (got < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
                ++clientEmptyReads;
                ::WSASetLastError(WSAEWOULDBLOCK);
            }
        }
        return got;
    };
    enum class Kind { Plain, ClientRoutine, ClientPoll };
    struct Variant {
        std::string Name;
        Kind Of;
        bench::PlainReceiver Receiver;
        std::vector<double> Seconds;
        bench::ReceptionCalls Total;
        std::uint64_t EmptyReads = 0;
    };
    // Every way of reading twice: its buffer made once the length has come, as the client's is,
    // and made before the request goes out, as only a receiver that knows the length could.
    std::vector<Variant> variants;
    for (bool bufferBefore : {false, true}) {
        for (const bench::Reading& reading : readings) {
            const std::string name = reading.Name + (bufferBefore ? "; buffer made before the request goes out" : "");
            const Kind of = reading.Kind == bench::ReadingKind::Plain ? Kind::Plain : Kind::ClientRoutine;
            variants.push_back({name, of, {reading.Read, reading.NonBlocking, bufferBefore}, {}, {}});
        }
        if (!bufferBefore) variants.push_back({"the client's poll", Kind::ClientPoll, {}, {}, {}});
    }
    for (int round = 0; round < kProfileRounds; ++round) {
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            Variant& variant = variants[(turn + round) % variants.size()];
            calls = bench::ReceptionCalls{};
            clientReads = clientEmptyReads = 0;
            Timed timed;
            if (variant.Of == Kind::Plain) {
                timed = TimePlainExchange(false, variant.Receiver);
            } else {
                const platform::ScopedRecvCall counted(countClientReads);
                timed = variant.Of == Kind::ClientRoutine ? TimePlainExchange(false, variant.Receiver) : TimePoll();
                calls.Reads = clientReads;
            }
            ASSERT_GT(timed.FromReply, 0.0) << variant.Name;
            variant.Seconds.push_back(timed.FromReply);
            variant.Total.Reads += calls.Reads;
            variant.Total.Waits += calls.Waits;
            variant.Total.Queries += calls.Queries;
            variant.Total.Turns += calls.Turns;
            variant.EmptyReads += clientEmptyReads;
            std::printf("round %d, %s: %.3f s\n", round, variant.Name.c_str(), timed.FromReply);
        }
    }
    const std::string what = bench::Text("Reply of %s, profile of the reception", SizeName(replyLength_).c_str());
    const auto perReception = [](std::uint64_t total) { return double(total) / kProfileRounds; };
    for (const Variant& variant : variants) {
        std::string figure = Throughput(blockLength_, bench::Median(variant.Seconds));
        const double reads = perReception(variant.Total.Reads);
        figure += bench::Text("; %.0f reads of %.0f KiB", reads, replyLength_ / 1024.0 / reads);
        if (variant.Of == Kind::Plain) {
            figure += bench::Text(", %.0f selects", perReception(variant.Total.Waits));
            if (variant.Total.Queries > 0) {
                figure += bench::Text(", %.0f ioctlsocket calls", perReception(variant.Total.Queries));
            }
        } else {
            figure += bench::Text(", %.0f of them finding nothing, each followed by a select",
                                  perReception(variant.EmptyReads));
        }
        if (variant.Of == Kind::ClientRoutine) figure += bench::Text("; %.0f calls", perReception(variant.Total.Turns));
        bench::PrintRow(what + ": " + variant.Name, figure);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplyThroughput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             return std::to_string(info.param.Length >> 20) + "MiB";
                         });

// How the rows above were measured, with this program's own numbers.
class ReplyNotes : public ::testing::Environment {
public:
    void SetUp() override {
        std::string sizes;
        for (const ReplyCase& c : kCases) {
            sizes += bench::Text("%s%s (%llu bytes)", sizes.empty() ? "" : " and ", SizeName(c.Length).c_str(),
                                 static_cast<unsigned long long>(c.Length));
        }
        bench::PrintHow(bench::Text(
            "Replies of %s, the yardstick: a plain receiver of the client's shape (blocking recv calls: the %llu "
            "length bytes, then the whole reply into one fresh buffer of that length, then one write of its block) "
            "against the same test data server and the same request bytes as the client, taken in turns with the "
            "client in each of %d rounds, each of them first in as many rounds as the others; both are timed from "
            "the moment the server has built its reply (its read of the day left out) to the file closed, or to the "
            "poll's end. The ratio is the median of the rounds' ratios, with their range beside it; the goal is "
            "%.2f. The streaming copy (sent from memory in %d KiB "
            "pieces, each piece written as it comes) stays as the absolute yardstick.",
            sizes.c_str(), static_cast<unsigned long long>(bench::kReplyLengthBytes), kRounds, kRatioGoal,
            bench::kStreamingSendPiece / 1024));
        bench::PrintHow(bench::Text(
            "Replies, the server alone: in the same rounds and turns, the same server's reply to the same request, "
            "read by a receiver that only counts its bytes into one reused %d MiB buffer, timed from the reply built "
            "to its last byte counted. Its median may be at most %.2f times the streaming copy's: then the server "
            "keeps up with the fastest receiver, and the ratio above measures the client, not the server. The "
            "server waits on its socket only when a send would block.",
            bench::kCountingBufferBytes >> 20, kServerAloneGoal));
        bench::PrintHow(
            "Replies, the set-up: a service object and its client thread in the benchmark's own process, the poll "
            "started as the scheduler starts it, with the benchmark's thread as the main thread; the test data server "
            "in the same process. One device, one day file that fills the reply: header, one entry and one block. "
            "Every stored file of the first round and every poll's file is compared with the server's bytes.");
        bench::PrintHow(bench::Text(
            "Replies, the profile: %d rounds, each receiver once a round in turns, timed as above; the counts are "
            "per reception. The plain receivers differ only in what they call between two reads: nothing (a blocking "
            "recv loop); a select on the read and exception sets with the client's wait of %u ms before every recv; "
            "ioctlsocket(FIONREAD) before every recv, with the select only when nothing is queued; a non-blocking "
            "recv first and the select only after WSAEWOULDBLOCK; and the client's own read routine (ReceiveBytes) "
            "called as the client's reception calls it, on a non-blocking socket. Each makes its buffer once the "
            "length has come, as the client must, and again, in rows of their own, before the request goes out, as "
            "only a receiver that knows the length in advance could. Then the client's whole poll. Under Wine every "
            "call between two reads of a running stream (a select, an ioctlsocket) is a round trip to the wine "
            "server; the rows show what those cost. And the first recv into fresh memory makes the whole range it is "
            "given present before it reads, which takes about as long as filling that memory (the row of the fresh "
            "buffer): a receiver whose buffer is given to recv before the reply comes pays that before the timing "
            "starts.",
            kProfileRounds, bench::kClientWaitMs));
        bench::PrintHow(bench::Text(
            "Replies, the limits: every copy and plain exchange is cut off after %.0f s (its watchdog closes its "
            "sockets, which ends a call blocked on them) and every poll after %lu s (the benchmark's process ends "
            "there, since the poll still runs); either fails the benchmark with its reason.",
            kExchangeLimitSeconds, static_cast<unsigned long>(kPollLimitMs / 1000)));
    }
};

::testing::Environment* const g_notes = ::testing::AddGlobalTestEnvironment(new ReplyNotes);

}  // namespace
