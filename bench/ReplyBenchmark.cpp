// Reply throughput: one reply of 200 MiB and one of 500 MiB (the protocol's cap) from the test
// data server into the store, through the real client thread of a service object in this
// process, started as the scheduler starts it. Its yardstick is a plain receiver of the same
// shape (the whole reply into one fresh buffer, then written) against the same server and the
// same request, taken in turns with the client in every round; a plain streaming copy from
// memory stays as the absolute yardstick. The profile sets receivers that differ only in what
// they call between two reads beside the client's own read routine and its poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "BenchFigures.h"
#include "PlainLoopbackCopy.h"
#include "PollFixture.h"
#include "WireClient.h"
#include "client/ReceiveBytes.h"
#include "client/RequestKind.h"
#include "platform/FileSystem.h"
#include "platform/SocketCalls.h"

namespace {

constexpr std::uint32_t kSerial = 12345;
constexpr char kDayFile[] = "0012345-240115.bin";
constexpr std::uint32_t kSeed = 7;
constexpr int kRounds = 7;
constexpr std::uint64_t kLargestReply = 524288000;
constexpr std::uint64_t kHeaderLength = peers::kReplyHeaderSize + peers::kReplyEntrySize;
constexpr double kRatioGoal = 0.9;
constexpr unsigned kWaitMs = 500;  // the client's wait for data, used by every receiver that waits
// No copy, exchange or poll of these replies takes a tenth of this on a machine of its own.
constexpr double kExchangeLimitSeconds = 180;
constexpr DWORD kPollLimitMs = 600000;

struct ReplyCase {
    const char* Name;
    std::uint64_t Length;  // the whole reply: header, one entry and one block
};
const ReplyCase kCases[] = {{"200 MiB", 200ull << 20}, {"500 MiB", kLargestReply}};

class ReplyThroughput : public PollFixture, public ::testing::WithParamInterface<ReplyCase> {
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

    Timed TimePoll() {
        replyReady_ = -1;
        const double started = clock_.Seconds();
        Poll(false, kPollLimitMs);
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
    std::vector<double> firstTouch, streaming, plain, plainWhole, client, poll, beforeReply, ratios;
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
        // In turns, so that neither always meets the machine's load first.
        Timed plainTimed, clientTimed;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                plainTimed = TimePlainExchange(round == 0);
            } else {
                clientTimed = TimePoll();
            }
        }
        ASSERT_GT(plainTimed.FromReply, 0.0) << "round " << round;
        ASSERT_GT(clientTimed.FromReply, 0.0) << "round " << round;
        plain.push_back(plainTimed.FromReply);
        plainWhole.push_back(plainTimed.Whole);
        client.push_back(clientTimed.FromReply);
        poll.push_back(clientTimed.Whole);
        beforeReply.push_back(clientTimed.Whole - clientTimed.FromReply);
        ratios.push_back(plainTimed.FromReply / clientTimed.FromReply);
        std::printf("round %d: streaming %.3f s, plain receiver %.3f s, client %.3f s, ratio %.2f\n", round,
                    streaming.back(), plain.back(), client.back(), ratios.back());
    }
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), BlockLine(kSerial, "150124", std::uint32_t(blockLength_))), kRounds);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Приём завершён"), kRounds);
    EXPECT_EQ(log.size(), std::size_t{kRounds} * 4) << "start, server, block, end: no failure line";
    const auto requests = servers_[0]->Requests();
    EXPECT_EQ(requests.size(), std::size_t{kRounds} * 2);
    for (const auto& received : requests) EXPECT_EQ(received.Raw, request_) << "connection " << received.Connection;

    const double streamingSeconds = bench::Median(streaming);
    const double clientSeconds = bench::Median(client);
    const double ratio = bench::Median(ratios);
    const std::string what = bench::Text("Reply of %s (%llu bytes)", GetParam().Name,
                                         static_cast<unsigned long long>(replyLength_));
    bench::PrintRow(what + ": plain streaming copy from memory, each piece written as it comes",
                    Throughput(blockLength_, streamingSeconds));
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

// What one receiver called while it read a reply.
struct Calls {
    std::uint64_t Reads = 0;    // recv
    std::uint64_t Waits = 0;    // select
    std::uint64_t Queries = 0;  // ioctlsocket(FIONREAD)
};

enum class Readiness { Readable, Nothing, Failed };

// The client's wait: the read and the exception sets, kWaitMs.
Readiness WaitReadable(SOCKET socket, Calls& calls) {
    fd_set readSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &readSet);
    FD_SET(socket, &exceptSet);
    timeval wait{kWaitMs / 1000, (kWaitMs % 1000) * 1000};
    ++calls.Waits;
    const int ready = ::select(0, &readSet, nullptr, &exceptSet, &wait);
    if (ready < 0 || FD_ISSET(socket, &exceptSet)) return Readiness::Failed;
    return FD_ISSET(socket, &readSet) ? Readiness::Readable : Readiness::Nothing;
}

int Read(SOCKET socket, char* buffer, int wanted, Calls& calls) {
    ++calls.Reads;
    return ::recv(socket, buffer, wanted, 0);
}

// Where the reception's time goes: plain receivers that differ only in what comes between two
// reads, beside the client's own read routine and the client's poll. A plain receiver's loop
// ends when the watchdog of its exchange shuts the socket down.
TEST_P(ReplyThroughput, ProfileOfTheReception) {
    SetUpReply();
    Calls calls;
    std::uint64_t turns = 0;
    const bench::ReadSome plain = [&](SOCKET socket, char* buffer, int wanted) {
        return Read(socket, buffer, wanted, calls);
    };
    const bench::ReadSome selectFirst = [&](SOCKET socket, char* buffer, int wanted) {
        for (;;) {
            switch (WaitReadable(socket, calls)) {
                case Readiness::Failed: return -1;
                case Readiness::Nothing: continue;
                case Readiness::Readable: return Read(socket, buffer, wanted, calls);
            }
        }
    };
    const bench::ReadSome queryFirst = [&](SOCKET socket, char* buffer, int wanted) {
        u_long queued = 0;
        ++calls.Queries;
        if (::ioctlsocket(socket, FIONREAD, &queued) != 0) return -1;
        return queued > 0 ? Read(socket, buffer, wanted, calls) : selectFirst(socket, buffer, wanted);
    };
    const bench::ReadSome readFirst = [&](SOCKET socket, char* buffer, int wanted) {
        for (;;) {
            const int got = Read(socket, buffer, wanted, calls);
            if (got >= 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) return got;
            if (WaitReadable(socket, calls) == Readiness::Failed) return -1;
        }
    };
    const bench::ReadSome clientRoutine = [&](SOCKET socket, char* buffer, int wanted) {
        // Turns that end with nothing read go on, as the client's do.
        for (;;) {
            ++turns;
            const int got = ReceiveBytes(socket, buffer, kWaitMs, 0, wanted, [] { return false; });
            if (got != 0) return got;
        }
    };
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
        Calls Total;
        std::uint64_t Turns = 0, EmptyReads = 0;
    };
    // Every way of reading twice: its buffer made once the length has come, as the client's is,
    // and made before the request goes out, as only a receiver that knows the length could.
    struct Reading {
        const char* Name;
        Kind Of;
        const bench::ReadSome* Read;
        bool NonBlocking;
    };
    const Reading readings[] = {
        {"plain blocking recv loop", Kind::Plain, &plain, false},
        {"select (read and exception sets, 500 ms), then recv", Kind::Plain, &selectFirst, false},
        {"ioctlsocket(FIONREAD) first, then recv, or select and recv when nothing is queued", Kind::Plain, &queryFirst,
         false},
        {"non-blocking recv first, select only after WSAEWOULDBLOCK", Kind::Plain, &readFirst, true},
        {"the client's ReceiveBytes on a non-blocking socket", Kind::ClientRoutine, &clientRoutine, true}};
    std::vector<Variant> variants;
    for (bool bufferBefore : {false, true}) {
        for (const Reading& reading : readings) {
            const std::string name =
                std::string(reading.Name) + (bufferBefore ? "; buffer made before the request goes out" : "");
            variants.push_back({name, reading.Of, {*reading.Read, reading.NonBlocking, bufferBefore}, {}, {}});
        }
        if (!bufferBefore) variants.push_back({"the client's poll", Kind::ClientPoll, {}, {}, {}});
    }
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            Variant& variant = variants[(turn + round) % variants.size()];
            calls = Calls{};
            turns = clientReads = clientEmptyReads = 0;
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
            variant.Turns += turns;
            variant.EmptyReads += clientEmptyReads;
            std::printf("round %d, %s: %.3f s\n", round, variant.Name.c_str(), timed.FromReply);
        }
    }
    const std::string what = bench::Text("Reply of %s, profile of the reception", GetParam().Name);
    const auto perReception = [](std::uint64_t total) { return double(total) / kRounds; };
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
        if (variant.Of == Kind::ClientRoutine) figure += bench::Text("; %.0f calls", perReception(variant.Turns));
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
            sizes += bench::Text("%s%s (%llu bytes)", sizes.empty() ? "" : " and ", c.Name,
                                 static_cast<unsigned long long>(c.Length));
        }
        bench::PrintHow(bench::Text(
            "Replies of %s, the yardstick: a plain receiver of the client's shape (blocking recv calls: the 4 length "
            "bytes, then the whole reply into one fresh buffer of that length, then one write of its block) against "
            "the same test data server and the same request bytes as the client, taken in turns with the client in "
            "each of %d rounds; both are timed from the moment the server has built its reply (its read of the day "
            "left out) to the file closed, or to the poll's end. The ratio is the median of the rounds' ratios, with their range beside it; the goal is "
            "%.2f. The streaming copy (sent from memory in 64 KiB pieces, each piece written as it comes) stays as "
            "the absolute yardstick.",
            sizes.c_str(), kRounds, kRatioGoal));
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
            "only a receiver that knows the length in advance could. Then the client's whole poll. Under "
            "Wine a non-blocking recv that finds data costs about what a blocking one does, while any other call "
            "between two reads of a running stream costs about half a millisecond: a round trip to the wine server. And "
            "the first recv into fresh memory makes the whole range it is given present before it reads, which takes "
            "about as long as filling that memory (the row of the fresh buffer): a receiver whose buffer is given to "
            "recv before the reply comes pays that before the timing starts.",
            kRounds, kWaitMs));
        bench::PrintHow(bench::Text("Replies, the limits: every copy and plain exchange is cut off after %.0f s and "
                                    "every poll after %lu s; either fails the benchmark with its reason.",
                                    kExchangeLimitSeconds, static_cast<unsigned long>(kPollLimitMs / 1000)));
    }
};

::testing::Environment* const g_notes = ::testing::AddGlobalTestEnvironment(new ReplyNotes);

}  // namespace
