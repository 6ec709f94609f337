#include "PollFixture.h"

// The exchange's own time limits, at their real lengths; CTest runs these beside the rest.
namespace {

using Lines = std::vector<std::string>;

std::string Ask(const TServerEntry& server) {
    return "Запрос данных с сервера " + server.Address + ":" + std::to_string(server.Port);
}

peers::Fault ParsedFault(const std::string& text) {
    peers::Fault fault;
    std::string error;
    EXPECT_TRUE(peers::ParseFault(text, fault, error)) << error;
    return fault;
}

class SlowExchangeTest : public PollFixture {};

TEST_F(SlowExchangeTest, ASilentServerIsGivenUpSixtySecondsAfterTheRequest) {
    peers::DataServer& server = AddDataServer({12345});
    server.SetFault(ParsedFault("stall"));
    const DWORD start = ::GetTickCount();
    Poll(false, 120000);
    const DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 59000u);
    EXPECT_LT(elapsed, 75000u);
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]), "Удалённый сервер не отвечает",
                            "Приём завершён"}));
}

TEST_F(SlowExchangeTest, AReplyThatStopsInItsThirdBlockKeepsWhatCame) {
    // Three days: blocks of 100, 200 and 300 bytes at 82, 182 and 382; the server goes quiet
    // 118 bytes into the third.
    peers::DataServer& server = AddDataServer({12345});
    PutServerFile(0, 12345, "0012345-240113.bin", Pattern(100, 1));
    PutServerFile(0, 12345, "0012345-240114.bin", Pattern(200, 2));
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(300, 3));
    server.SetFault(ParsedFault("stall-after=500"));
    const DWORD start = ::GetTickCount();
    StartPoll();

    // The complete blocks are in the store long before the reception gives up.
    ASSERT_TRUE(DuringThePoll(
        [&] { return LocalFileExists(12345, "0012345-240114.bin") && LocalFile(12345, "0012345-240114.bin").size() == 200; },
        10000));
    EXPECT_LT(::GetTickCount() - start, 10000u);
    EXPECT_EQ(LocalFile(12345, "0012345-240113.bin"), Pattern(100, 1));
    EXPECT_FALSE(LocalFileExists(12345, "0012345-240115.bin"));

    ASSERT_TRUE(WaitForPollEnd(120000));
    EXPECT_GE(::GetTickCount() - start, 30000u);
    EXPECT_EQ(LocalFile(12345, "0012345-240115.bin"), Pattern(300, 3).substr(0, 118));
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]), BlockLine(12345, "130124", 100),
                            BlockLine(12345, "140124", 200), BlockLine(12345, "150124", 118),
                            "Ошибка при получении ответа", "Приём завершён"}));
}

}  // namespace
