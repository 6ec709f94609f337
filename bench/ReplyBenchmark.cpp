// Reply throughput: one reply of 200 MiB and one of 500 MiB (the protocol's cap) from the test
// data server into the store, through the real client thread of a service object in this
// process, started as the scheduler starts it. Its yardstick is a plain receiver of the same
// shape (the whole reply into one fresh buffer, then written) against the same server and the
// same request, taken in turns with the client in every round; a plain streaming copy from
// memory stays as the absolute yardstick.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "BenchFigures.h"
#include "PlainLoopbackCopy.h"
#include "PollFixture.h"
#include "WireClient.h"
#include "client/ReceiveBytes.h"
#include "client/RequestKind.h"
#include "platform/FileSystem.h"

namespace {

constexpr std::uint32_t kSerial = 12345;
constexpr char kDayFile[] = "0012345-240115.bin";
constexpr std::uint32_t kSeed = 7;
constexpr int kRounds = 7;
constexpr std::uint64_t kLargestReply = 524288000;
constexpr std::uint64_t kHeaderLength = peers::kReplyHeaderSize + peers::kReplyEntrySize;

struct ReplyCase {
    const char* Name;
    std::uint64_t Length;  // the whole reply: header, one entry and one block
};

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

    // Seconds of one streaming copy, removed again; the bytes are compared when asked.
    double StreamingCopy(const char* bytes, std::uint64_t size, bool compare) {
        const std::string file = folder_ / "plain.bin";
        const double seconds = bench::PlainLoopbackCopy(bytes, size, file);
        EXPECT_GT(seconds, 0.0);
        EXPECT_EQ(bench::FileSize(file), size);
        if (compare) {
            EXPECT_TRUE(bench::FileHoldsPattern(file, size, kSeed));
        }
        ::DeleteFileA(file.c_str());
        return seconds;
    }

    struct Timed {
        double Whole = -1;      // from the start of the exchange (or the poll) to its end
        double FromReply = -1;  // from the server's reply being ready to the end
    };

    Timed TimePlainExchange(std::uint16_t port, const std::string& request, std::uint64_t replyLength,
                            std::uint64_t blockLength, bool compare, const bench::ReadSome& read = bench::PlainRecv) {
        const std::string file = folder_ / "reply.bin";
        replyReady_ = -1;
        const double started = clock_.Seconds();
        const double closed = bench::PlainExchange(port, request, replyLength, kHeaderLength, file, clock_, read);
        Timed timed;
        if (closed > 0 && replyReady_ > 0) timed = Timed{closed - started, closed - replyReady_};
        EXPECT_EQ(bench::FileSize(file), blockLength);
        if (compare) {
            EXPECT_TRUE(bench::FileHoldsPattern(file, blockLength, kSeed));
        }
        ::DeleteFileA(file.c_str());
        return timed;
    }

    Timed TimePoll(const std::string& localFile, std::uint64_t blockLength) {
        replyReady_ = -1;
        const double started = clock_.Seconds();
        Poll(false, 600000);
        const double ended = clock_.Seconds();
        Timed timed;
        if (replyReady_ > 0) timed = Timed{ended - started, ended - replyReady_};
        EXPECT_TRUE(bench::FileHoldsPattern(localFile, blockLength, kSeed));
        EXPECT_TRUE(::DeleteFileA(localFile.c_str()));
        return timed;
    }

    const bench::Stopwatch clock_;
    std::atomic<double> replyReady_{-1};
};

std::string Throughput(std::uint64_t bytes, double seconds) {
    return bench::Text("%.0f MiB/s (%.3f s)", bytes / bench::kMiB / seconds, seconds);
}

TEST_P(ReplyThroughput, BesideAPlainReceiverOfTheSameServer) {
    const std::uint64_t replyLength = GetParam().Length;
    const std::uint64_t blockLength = replyLength - kHeaderLength;
    peers::ReplyLimits limits;
    limits.MaxBlock = kLargestReply;
    const std::uint16_t port = AddTimedDataServer(limits);
    const std::string serverFolder = ServerRoot(0) + "\\0012345";
    ASSERT_TRUE(::CreateDirectoryA(serverFolder.c_str(), nullptr));
    ASSERT_TRUE(bench::WritePatternFile(serverFolder + "\\" + kDayFile, blockLength, kSeed));
    const std::string localFile = service_.DataFolder + "\\0012345\\" + kDayFile;

    // The request the client sends with an empty store; checked against what the server got.
    const std::string request = peers_test::RequestBytes(rkDayData, {{kSerial, "pass    ", "??????", 0}});

    std::vector<double> firstTouch, streaming, plain, plainWhole, client, poll, beforeReply, ratios;
    for (int round = 0; round < kRounds; ++round) {
        {
            const bench::Stopwatch clock;
            std::unique_ptr<char[]> fresh(new char[blockLength]);
            std::memset(fresh.get(), round, blockLength);
            firstTouch.push_back(clock.Seconds());
        }
        {
            // The sender's bytes exist only for this copy: the server and the client need their memory.
            std::unique_ptr<char[]> bytes(new char[blockLength]);
            bench::FillPattern(bytes.get(), blockLength, 0, kSeed);
            streaming.push_back(StreamingCopy(bytes.get(), blockLength, round == 0));
        }
        // In turns, so that neither always meets the machine's load first.
        Timed plainTimed, clientTimed;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                plainTimed = TimePlainExchange(port, request, replyLength, blockLength, round == 0);
            } else {
                clientTimed = TimePoll(localFile, blockLength);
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
    EXPECT_EQ(std::count(log.begin(), log.end(), BlockLine(kSerial, "150124", std::uint32_t(blockLength))), kRounds);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Приём завершён"), kRounds);
    EXPECT_EQ(log.size(), std::size_t{kRounds} * 4) << "start, server, block, end: no failure line";
    const auto requests = servers_[0]->Requests();
    EXPECT_EQ(requests.size(), std::size_t{kRounds} * 2);
    for (const auto& received : requests) EXPECT_EQ(received.Raw, request) << "connection " << received.Connection;

    const double streamingSeconds = bench::Median(streaming);
    const double plainSeconds = bench::Median(plain);
    const double clientSeconds = bench::Median(client);
    const double ratio = bench::Median(ratios);
    const std::string what = bench::Text("Reply of %s (%llu bytes)", GetParam().Name,
                                         static_cast<unsigned long long>(replyLength));
    bench::PrintRow(what + ": plain streaming copy from memory, each piece written as it comes",
                    Throughput(blockLength, streamingSeconds));
    bench::PrintRow(what + ": plain receiver of the client's shape, test data server, from its reply built",
                    Throughput(blockLength, plainSeconds));
    bench::PrintRow(what + ": client, same server and request, from its reply built to the poll's end",
                    Throughput(blockLength, clientSeconds));
    bench::PrintRow(what + ": whole poll of the client thread", Throughput(blockLength, bench::Median(poll)));
    bench::PrintRow(what + ": of it, before the reply is built (the server reads the day)",
                    bench::Text("%.3f s", bench::Median(beforeReply)));
    bench::PrintRow(what + ": plain receiver, whole exchange", Throughput(blockLength, bench::Median(plainWhole)));
    bench::PrintRow(what + ": a fresh buffer of that size, allocated and filled once",
                    bench::Text("%.3f s", bench::Median(firstTouch)));
    bench::PrintRow(what + ": client / plain receiver of the same server, median of the rounds' ratios",
                    bench::Text("%.2f (%.2f to %.2f)", ratio, *std::min_element(ratios.begin(), ratios.end()),
                                *std::max_element(ratios.begin(), ratios.end())),
                    ">= 0.90", ratio >= 0.9 ? "met" : "NOT met");
    bench::PrintRow(what + ": client / plain streaming copy", bench::Text("%.2f", streamingSeconds / clientSeconds));
}

// Where the reception's time goes: the plain receiver with the reads of the client's shape,
// one select wait before every read, and with the client's own read routine.
TEST_P(ReplyThroughput, ProfileOfTheReception) {
    const std::uint64_t replyLength = GetParam().Length;
    const std::uint64_t blockLength = replyLength - kHeaderLength;
    peers::ReplyLimits limits;
    limits.MaxBlock = kLargestReply;
    const std::uint16_t port = AddTimedDataServer(limits);
    const std::string serverFolder = ServerRoot(0) + "\\0012345";
    ASSERT_TRUE(::CreateDirectoryA(serverFolder.c_str(), nullptr));
    ASSERT_TRUE(bench::WritePatternFile(serverFolder + "\\" + kDayFile, blockLength, kSeed));
    const std::string localFile = service_.DataFolder + "\\0012345\\" + kDayFile;
    const std::string request = peers_test::RequestBytes(rkDayData, {{kSerial, "pass    ", "??????", 0}});

    std::uint64_t reads = 0, waits = 0;
    double waitSeconds = 0, readSeconds = 0;
    const bench::ReadSome plain = [&](SOCKET socket, char* buffer, int wanted) {
        const bench::Stopwatch clock;
        const int got = ::recv(socket, buffer, wanted, 0);
        readSeconds += clock.Seconds();
        ++reads;
        return got;
    };
    const bench::ReadSome selectThenRead = [&](SOCKET socket, char* buffer, int wanted) {
        for (;;) {
            fd_set readSet, exceptSet;
            FD_ZERO(&readSet);
            FD_ZERO(&exceptSet);
            FD_SET(socket, &readSet);
            FD_SET(socket, &exceptSet);
            timeval wait{0, 500000};
            const bench::Stopwatch clock;
            const int ready = ::select(0, &readSet, nullptr, &exceptSet, &wait);
            waitSeconds += clock.Seconds();
            ++waits;
            if (ready < 0 || FD_ISSET(socket, &exceptSet)) return -1;
            if (FD_ISSET(socket, &readSet)) break;
        }
        return plain(socket, buffer, wanted);
    };
    std::uint64_t turns = 0;
    const bench::ReadSome clientRoutine = [&](SOCKET socket, char* buffer, int wanted) {
        // Turns that time out before the first byte read nothing and go on, as the client's do.
        for (;;) {
            ++turns;
            const int got = ReceiveBytes(socket, buffer, 500, 0, wanted, [] { return false; });
            if (got != 0) return got;
        }
    };
    struct Variant {
        const char* Name;
        const bench::ReadSome* Read;  // null: the client's poll
        std::vector<double> Seconds;
        std::uint64_t Reads = 0, Waits = 0, Turns = 0;
        double WaitSeconds = 0, ReadSeconds = 0;
    };
    std::vector<Variant> variants{{"plain recv", &plain, {}},
                                  {"select wait, then recv", &selectThenRead, {}},
                                  {"client's ReceiveBytes", &clientRoutine, {}},
                                  {"client poll", nullptr, {}}};
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            Variant& variant = variants[(turn + round) % variants.size()];
            reads = waits = turns = 0;
            waitSeconds = readSeconds = 0;
            const Timed timed = variant.Read ? TimePlainExchange(port, request, replyLength, blockLength, false, *variant.Read)
                                             : TimePoll(localFile, blockLength);
            ASSERT_GT(timed.FromReply, 0.0) << variant.Name;
            variant.Seconds.push_back(timed.FromReply);
            variant.Reads += reads;
            variant.Waits += waits;
            variant.Turns += turns;
            variant.WaitSeconds += waitSeconds;
            variant.ReadSeconds += readSeconds;
            std::printf("round %d, %s: %.3f s\n", round, variant.Name, timed.FromReply);
        }
    }
    const std::string what = bench::Text("Reply of %s, profile of the reception", GetParam().Name);
    for (const Variant& variant : variants) {
        const double seconds = bench::Median(variant.Seconds);
        std::string figure = Throughput(blockLength, seconds);
        if (variant.Reads > 0) {
            figure += bench::Text("; %.0f reads of %.0f KiB", double(variant.Reads) / kRounds,
                                  replyLength / 1024.0 / (double(variant.Reads) / kRounds));
        }
        if (variant.Waits > 0) figure += bench::Text(", %.0f select waits", double(variant.Waits) / kRounds);
        bench::PrintRow(what + ": " + variant.Name, figure);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplyThroughput,
                         ::testing::Values(ReplyCase{"200 MiB", 200ull << 20}, ReplyCase{"500 MiB", kLargestReply}),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             return std::to_string(info.param.Length >> 20) + "MiB";
                         });

}  // namespace
