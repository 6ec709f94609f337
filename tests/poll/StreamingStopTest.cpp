#include <cstdio>

#include "PollFixture.h"

// A stop while the reply streams in without a pause long enough for a wait to time out: the
// reads keep finding bytes, so only the look at the request to terminate before each read
// can end the reception.
namespace {

using Lines = std::vector<std::string>;
using testing_support::PumpMessagesUntil;

constexpr std::uint32_t kSerial = 12345;
constexpr char kDayFile[] = "0012345-240115.bin";
// 32 MiB in pieces of 16 KiB, 1 ms apart: at least two seconds on the wire.
constexpr std::size_t kBlock = 32u << 20;
constexpr std::uint32_t kPiece = 16384;

class StreamingStopTest : public PollFixture {};

TEST_F(StreamingStopTest, AStopDuringAStreamingReplyEndsTheClientWithinHalfASecond) {
    peers::DataServer& server = AddDataServer({kSerial});
    const std::string block = Pattern(kBlock, 5);
    PutServerFile(0, kSerial, kDayFile, block);
    peers::Fault paced;
    paced.PieceSize = kPiece;
    paced.PauseMs = 1;
    server.SetFault(paced);

    StartPoll();
    ASSERT_TRUE(DuringThePoll([&] { return !server.Requests().empty(); }, 30000));
    // Well into the stream: the server reads the day and then sends for seconds.
    PumpMessagesUntil([] { return false; }, 1000);
    ASSERT_TRUE(ClientRuns());

    const DWORD asked = ::GetTickCount();
    TerminateClient();
    ASSERT_TRUE(WaitForPollEnd(30000));
    const DWORD took = ::GetTickCount() - asked;
    EXPECT_LT(took, 500u);

    // The received part of the block is kept, and the stop adds no failure text.
    ASSERT_TRUE(LocalFileExists(kSerial, kDayFile));
    const std::string kept = LocalFile(kSerial, kDayFile);
    std::printf("[ measured ] the client ended %lu ms after it was asked, with %zu of %zu bytes\n",
                static_cast<unsigned long>(took), kept.size(), kBlock);
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), kBlock) << "the reply was cut short";
    EXPECT_TRUE(kept == block.substr(0, kept.size()));
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", "Запрос данных с сервера 127.0.0.1:" + std::to_string(server.Port()),
                            BlockLine(kSerial, "150124", static_cast<std::uint32_t>(kept.size())), "Приём завершён"}));
}

}  // namespace
