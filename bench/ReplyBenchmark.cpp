// Reply throughput: one reply of 200 MiB and one of 500 MiB (the protocol's cap) from the test
// data server into the store, through the real client thread of a service object in this
// process, started as the scheduler starts it; beside plain loopback copies of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "BenchFigures.h"
#include "BuildReply.h"
#include "PlainLoopbackCopy.h"
#include "PollFixture.h"
#include "WireClient.h"
#include "client/RequestKind.h"

namespace {

constexpr std::uint32_t kSerial = 12345;
constexpr char kDayFile[] = "0012345-240115.bin";
constexpr std::uint32_t kSeed = 7;
constexpr int kRounds = 3;
constexpr std::uint64_t kLargestReply = 524288000;

struct ReplyCase {
    const char* Name;
    std::uint64_t Length;  // the whole reply: header, one entry and one block
};

class ReplyThroughput : public PollFixture, public ::testing::WithParamInterface<ReplyCase> {
protected:
    // Seconds of one plain copy, removed again; the bytes are compared when asked.
    double PlainCopy(const char* bytes, std::uint64_t size, bench::CopyShape shape, bool compare) {
        const std::string file = folder_ / "plain.bin";
        const double seconds = bench::PlainLoopbackCopy(bytes, size, file, shape);
        EXPECT_GT(seconds, 0.0);
        EXPECT_EQ(bench::FileSize(file), size);
        if (compare) {
            EXPECT_TRUE(bench::FileHoldsPattern(file, size, kSeed));
        }
        ::DeleteFileA(file.c_str());
        return seconds;
    }
};

std::string Throughput(std::uint64_t bytes, double seconds) {
    return bench::Text("%.0f MiB/s (%.3f s)", bytes / bench::kMiB / seconds, seconds);
}

TEST_P(ReplyThroughput, BesideAPlainLoopbackCopy) {
    const std::uint64_t replyLength = GetParam().Length;
    const std::uint64_t blockLength = replyLength - peers::kReplyHeaderSize - peers::kReplyEntrySize;
    peers::ReplyLimits limits;
    limits.MaxBlock = kLargestReply;
    AddDataServer({kSerial}, limits);
    const std::string serverFolder = ServerRoot(0) + "\\0012345";
    ASSERT_TRUE(::CreateDirectoryA(serverFolder.c_str(), nullptr));
    ASSERT_TRUE(bench::WritePatternFile(serverFolder + "\\" + kDayFile, blockLength, kSeed));
    const std::string localFile = service_.DataFolder + "\\0012345\\" + kDayFile;

    // The same bytes in memory, for the plain copies to send.
    std::unique_ptr<char[]> bytes(new char[blockLength]);
    bench::FillPattern(bytes.get(), blockLength, 0, kSeed);

    // The request the client sends with an empty store: the server reads the whole day into
    // its reply before the first byte goes out.
    peers::Request request;
    request.Kind = rkDayData;
    request.Entries.push_back(peers::RequestEntry{26, kSerial, "pass    ", "??????", 0});

    const std::string requestBytes = peers_test::RequestBytes(rkDayData, {{kSerial, "pass    ", "??????", 0}});

    std::vector<double> firstTouch, plain, plainWhole, plainExchange, serverRead, poll;
    for (int round = 0; round < kRounds; ++round) {
        {
            const bench::Stopwatch clock;
            std::unique_ptr<char[]> fresh(new char[blockLength]);
            std::memset(fresh.get(), round, blockLength);
            firstTouch.push_back(clock.Seconds());
        }
        plain.push_back(PlainCopy(bytes.get(), blockLength, bench::CopyShape::WriteEachPiece, round == 0));
        plainWhole.push_back(PlainCopy(bytes.get(), blockLength, bench::CopyShape::WriteWholeAtEnd, round == 0));
        {
            const std::string file = folder_ / "reply.bin";
            plainExchange.push_back(bench::PlainExchange(servers_[0]->Port(), requestBytes, replyLength, file));
            ASSERT_GT(plainExchange.back(), 0.0);
            ::DeleteFileA(file.c_str());
        }
        {
            std::string reply;
            const bench::Stopwatch clock;
            ASSERT_TRUE(peers::BuildReply(ServerRoot(0), request, limits, reply));
            serverRead.push_back(clock.Seconds());
            ASSERT_EQ(reply.size(), replyLength);
        }
        const bench::Stopwatch clock;
        Poll(false, 600000);
        poll.push_back(clock.Seconds());
        ASSERT_TRUE(bench::FileHoldsPattern(localFile, blockLength, kSeed)) << "round " << round;
        ASSERT_TRUE(::DeleteFileA(localFile.c_str()));
    }
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), BlockLine(kSerial, "150124", std::uint32_t(blockLength))), kRounds);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Приём завершён"), kRounds);
    EXPECT_EQ(log.size(), std::size_t{kRounds} * 4) << "start, server, block, end: no failure line";

    const double plainSeconds = bench::Median(plain);
    const double plainWholeSeconds = bench::Median(plainWhole);
    const double readSeconds = bench::Median(serverRead);
    const double pollSeconds = bench::Median(poll);
    const double plainExchangeSeconds = bench::Median(plainExchange) - readSeconds;
    const double clientSeconds = pollSeconds - readSeconds;
    const double ratio = plainSeconds / clientSeconds;
    const std::string what = bench::Text("Reply of %s (%llu bytes)", GetParam().Name,
                                         static_cast<unsigned long long>(replyLength));
    bench::PrintRow(what + ": plain loopback copy, each piece written as it comes", Throughput(blockLength, plainSeconds));
    bench::PrintRow(what + ": plain loopback copy, received whole, then one write",
                    Throughput(blockLength, plainWholeSeconds));
    bench::PrintRow(what + ": plain receiver against the test data server, without the server's read",
                    Throughput(blockLength, plainExchangeSeconds));
    bench::PrintRow(what + ": whole poll of the client thread", Throughput(blockLength, pollSeconds));
    bench::PrintRow(what + ": of it, the server reading the day before its first byte",
                    bench::Text("%.3f s", readSeconds));
    bench::PrintRow(what + ": client without the server's read", Throughput(blockLength, clientSeconds));
    bench::PrintRow(what + ": a fresh buffer of that size, allocated and filled once",
                    bench::Text("%.3f s", bench::Median(firstTouch)));
    bench::PrintRow(what + ": client / plain copy (each piece written)", bench::Text("%.2f", ratio), ">= 0.80",
                    ratio >= 0.8 ? "met" : "NOT met");
    bench::PrintRow(what + ": client / plain copy (received whole, then written)",
                    bench::Text("%.2f", plainWholeSeconds / clientSeconds));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplyThroughput,
                         ::testing::Values(ReplyCase{"200 MiB", 200ull << 20}, ReplyCase{"500 MiB", kLargestReply}),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             return std::to_string(info.param.Length >> 20) + "MiB";
                         });

}  // namespace
