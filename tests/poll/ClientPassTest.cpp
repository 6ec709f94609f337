/*
 * Runs whole client polls through PollFixture against test data servers and ScriptedPeer servers
 * that send fixed bytes, and checks the log lines, the files saved locally and the requests each
 * server saw. Ask and NothingToAsk build a server's own log line from its address and port. Header
 * and Entry build little-endian reply bytes: a 10-byte header of total length, 16-bit type and
 * entry count, and 24-byte entries of entry length, serial, six-character date, start and end.
 * ScriptedServerTest and PromptEndTest run one scripted server per case, and the second also
 * requires the exchange to end within 5 s.
 */
#include <mutex>

#include "PollFixture.h"
#include "support/ScriptedPeer.h"

using testing_support::Bytes;
using testing_support::ScriptedPeer;

// Whole polls of the client thread against the test data server and scripted servers.
namespace {

using Lines = std::vector<std::string>;

std::string Ask(const TServerEntry& server) {
    return "Запрос данных с сервера " + server.Address + ":" + std::to_string(server.Port);
}

std::string NothingToAsk(const TServerEntry& server) {
    return "Нет данных для запроса с сервера " + server.Address + ":" + std::to_string(server.Port);
}

// A port where nothing listens any more.
std::uint16_t ClosedPort() {
    // The port is read while the peer listens; the peer is destroyed on return, so later connects
    // to that port are refused.
    ScriptedPeer peer({});
    return peer.Port();
}

class ClientPassTest : public PollFixture {};

// The second server has an empty device list: it is logged as having nothing to ask, and no
// connection is made to it.
TEST_F(ClientPassTest, TwoServersTheSecondWithoutDevices) {
    peers::DataServer& first = AddDataServer({12345});
    peers::DataServer& second = AddDataServer({});
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(1234, 1));
    Poll();
    // The byte \xA0 is the thousands separator in 1 234; the literal is split so the hex escape
    // does not take the digits 234 as well.
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]),
                            "0012345 - 15.01.24 (принято 1\xA0" "234 байта)", NothingToAsk(*service_.Servers[1]),
                            "Приём завершён"}));
    EXPECT_EQ(LocalFile(12345, "0012345-240115.bin"), Pattern(1234, 1));
    EXPECT_EQ(first.AcceptedConnections(), 1u);
    EXPECT_EQ(second.AcceptedConnections(), 0u) << "a server without devices is not connected";
}

TEST_F(ClientPassTest, ACommonListMakesEveryServerOneWithDevices) {
    AddDataServer({});
    // With a common list, a server without devices of its own is asked for the common device; its
    // request carries the entry's name padded to eight characters.
    service_.CommonList.push_back(std::make_unique<TGSMEntry>(20005, "common"));
    PutServerFile(0, 20005, "0020005-240115.bin", Pattern(10, 2));
    Poll();
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]), BlockLine(20005, "150124", 10),
                            "Приём завершён"}));
    const auto requests = servers_[0]->Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].Message.Entries.size(), 1u);
    EXPECT_EQ(requests[0].Message.Entries[0].Password, "common  ");
}

TEST_F(ClientPassTest, AFailingFirstServerIsLoggedOnceAndTheSecondIsAsked) {
    // ClosedPort refuses the connect, so the failure line is logged once and the poll goes on to
    // the data server.
    const TServerEntry& dead = AddServer("127.0.0.1", ClosedPort(), {12345});
    AddDataServer({12345});
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(100, 3));
    const DWORD start = ::GetTickCount();
    Poll();
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(dead), "Ошибка подключения к удалённому серверу",
                            Ask(*service_.Servers[1]), BlockLine(12345, "150124", 100), "Приём завершён"}));
    EXPECT_LT(::GetTickCount() - start, 5000u) << "the refusal ends the connect at once, not at its 60 s limit";
}

// MaxBlock 400 cuts each block at 400 bytes, so one request cannot bring both files whole.
TEST_F(ClientPassTest, AServerWithMoreIsAskedAgainFromTheGrownFiles) {
    peers::ReplyLimits limits;
    limits.MaxBlock = 400;
    AddDataServer({12345}, limits);
    PutServerFile(0, 12345, "0012345-240114.sbin", Pattern(500, 4));
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(1000, 5));
    Poll();
    EXPECT_EQ(LocalFile(12345, "0012345-240114.sbin"), Pattern(500, 4));
    EXPECT_EQ(LocalFile(12345, "0012345-240115.bin"), Pattern(1000, 5));

    std::vector<std::string> asked;
    for (const auto& request : servers_[0]->Requests()) {
        ASSERT_EQ(request.Message.Entries.size(), 1u);
        asked.push_back(request.Message.Entries[0].Date + "@" + std::to_string(request.Message.Entries[0].Start));
    }
    // A cut block leaves the device's later days for the next request.
    EXPECT_EQ(asked, (Lines{"??????@0", "140124@400", "150124@400", "150124@800"}));
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]), BlockLine(12345, "140124", 400),
                            BlockLine(12345, "140124", 100), BlockLine(12345, "150124", 400),
                            BlockLine(12345, "150124", 400), BlockLine(12345, "150124", 200), "Приём завершён"}));
}

// Poll(true) adds the trips pass: every server is asked again, with Kind 4 instead of 2, and only
// the 20-byte route file is taken.
TEST_F(ClientPassTest, TheTripsPassAsksEveryServerAgainForRoutes) {
    AddDataServer({12345});
    AddDataServer({});
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(10, 6));
    PutServerFile(0, 12345, "0012345-240115.route", Pattern(20, 7));
    Poll(true);
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]), BlockLine(12345, "150124", 10),
                            NothingToAsk(*service_.Servers[1]), "Приём завершён", "Начало приёма данных о рейсах…",
                            Ask(*service_.Servers[0]), BlockLine(12345, "150124", 20),
                            NothingToAsk(*service_.Servers[1]), "Приём данных о рейсах завершён"}));
    EXPECT_EQ(LocalFile(12345, "0012345-240115.route"), Pattern(20, 7));
    const auto requests = servers_[0]->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Message.Kind, 2u);
    EXPECT_EQ(requests[1].Message.Kind, 4u);
}

// The stall fault makes the server read the request and never reply, so the client is left waiting
// for the reply.
TEST_F(ClientPassTest, ATerminateRequestEndsTheWaitAtOnceAndSkipsTheTripsPass) {
    peers::DataServer& server = AddDataServer({12345});
    peers::Fault stall;
    std::string error;
    ASSERT_TRUE(peers::ParseFault("stall", stall, error));
    server.SetFault(stall);
    AddDataServer({12345});
    StartPoll(true);
    // The server has read the whole request: the client waits for the reply.
    ASSERT_TRUE(DuringThePoll([&] { return server.Requests().size() == 1; }, 30000));
    const DWORD asked = ::GetTickCount();
    // Terminating during that wait must end the poll within one 500 ms wait. No error line is
    // logged, the second server is never connected, and the trips pass that StartPoll(true) asked
    // for is skipped.
    TerminateClient();
    ASSERT_TRUE(WaitForPollEnd(5000));
    EXPECT_LT(::GetTickCount() - asked, 1000u) << "within one 500 ms wait";
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(*service_.Servers[0]), "Приём завершён"}))
        << "no failure text, no further server, no trips pass";
    EXPECT_EQ(servers_[1]->AcceptedConnections(), 0u);
}

TEST_F(ClientPassTest, TheAllOnesAddressIsNoAddress) {
    const TServerEntry& server = AddServer("255.255.255.255", 2226, {12345});
    Poll();
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(server), "Невозможно определить ip-адрес удалённого сервера",
                            "Приём завершён"}));
}

// One server that answers with fixed bytes; the request for one device is 36 bytes.
struct ScriptedCase {
    const char* name;
    // Expect(36) reads the request for the one device; then the steps send the reply bytes and
    // either hold the connection or close it.
    std::vector<ScriptedPeer::Step> script;
    Lines tail;  // the lines after the server's own line, before "Приём завершён"
};

// length counts the whole reply with these 10 bytes, so Header(10, 2, 0) is a reply of its header
// alone.
std::string Header(std::uint32_t length, std::uint16_t type, std::uint32_t count) {
    std::string bytes(10, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i));
    bytes[4] = static_cast<char>(type);
    bytes[5] = static_cast<char>(type >> 8);
    for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<char>(count >> (8 * i));
    return bytes;
}

std::string Entry(std::uint32_t serial, const char* ddmmyy, std::uint32_t start, std::uint32_t end,
                  std::uint32_t entryLength = 24) {
    std::string bytes(24, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(entryLength >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(serial >> (8 * i));
    bytes.replace(8, 6, ddmmyy, 6);
    for (int i = 0; i < 4; ++i) bytes[14 + i] = static_cast<char>(start >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[18 + i] = static_cast<char>(end >> (8 * i));
    return bytes;
}

class ScriptedServerTest : public PollFixture, public ::testing::WithParamInterface<ScriptedCase> {};

TEST_P(ScriptedServerTest, EndsTheExchangeAsTheReplyDeserves) {
    ScriptedPeer peer(GetParam().script);
    const TServerEntry& server = AddServer("127.0.0.1", peer.Port(), {12345});
    Poll();
    Lines expected{"Начало приёма…", Ask(server)};
    expected.insert(expected.end(), GetParam().tail.begin(), GetParam().tail.end());
    expected.push_back("Приём завершён");
    EXPECT_EQ(Log(), expected);
}

// Two entries for device 12345: 100 bytes for 150124 and 50 for 160124, so a full reply is 10 + 48
// + 150 = 208 bytes.
const std::string kTwoBlocks = Entry(12345, "150124", 0, 100) + Entry(12345, "160124", 0, 50);

// Length traces: CountBeyondLength declares 20 but one entry needs 34; BlocksBeyondLength declares
// 180 = 10 + 48 + 100 + 22, leaving 22 of the second block's 50; the ignored case declares 228 =
// 208 + 20 trailing bytes; CutInTheSecondBlock closes after 100 + 3 block bytes of 208; the
// non-digit case declares 44 = 10 + 24 + 10.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScriptedServerTest,
    ::testing::Values(
        ScriptedCase{"EmptyTenByteReply", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(10, 2, 0)), ScriptedPeer::Hold()},
                     {"Нет новых данных"}},
        ScriptedCase{"CountBeyondLength", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(20, 2, 1) + std::string(10, 'x')), ScriptedPeer::Hold()},
                     {"Ошибка в заголовке ответа"}},
        ScriptedCase{"TableOfTheWrongType", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(10, 4, 0)), ScriptedPeer::Hold()},
                     {"Ошибка в заголовке ответа"}},
        ScriptedCase{"EntryLength25", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(34, 2, 1) + Entry(12345, "150124", 0, 0, 25)), ScriptedPeer::Hold()},
                     {"Ошибка в заголовке ответа"}},
        ScriptedCase{"LengthNine", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(9, 2, 0)), ScriptedPeer::Hold()},
                     {"Удалённый сервер не отвечает"}},
        ScriptedCase{"LengthOverTheLimit", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(524288001, 2, 0)), ScriptedPeer::Hold()},
                     {"Удалённый сервер не отвечает"}},
        ScriptedCase{"ImmediateClose", {ScriptedPeer::Close()}, {"Удалённый сервер не отвечает"}},
        ScriptedCase{"BlocksBeyondLength",
                     {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(180, 2, 2) + kTwoBlocks + Pattern(100, 10) + std::string(22, 'y')), ScriptedPeer::Hold()},
                     {BlockLine(12345, "150124", 100), "Неверная длина ответа"}},
        ScriptedCase{"BytesAfterTheLastBlockAreIgnored",
                     {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(228, 2, 2) + kTwoBlocks + Pattern(150, 10) + std::string(20, 'z')), ScriptedPeer::Hold()},
                     {BlockLine(12345, "150124", 100), BlockLine(12345, "160124", 50)}},
        ScriptedCase{"CutInTheSecondBlock",
                     {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(208, 2, 2) + kTwoBlocks + Pattern(100, 10) + "abc"), ScriptedPeer::Close()},
                     {BlockLine(12345, "150124", 100), BlockLine(12345, "160124", 3), "Ошибка при получении ответа"}},
        ScriptedCase{"TypeOneCarriesNoBlocks",
                     {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(208, 1, 2) + kTwoBlocks + Pattern(100, 10)), ScriptedPeer::Close()},
                     {"Ошибка при получении ответа"}},
        ScriptedCase{"AnEntryThatIsNotDigitsIsNotSaved",
                     {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(44, 2, 1) + Entry(12345, "??????", 0, 10) + "0123456789"), ScriptedPeer::Hold()},
                     {"Ошибки при сохранении данных"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies that cannot be taken end the exchange at once, long before the 60 s wait for the
// reply's length would.
struct PromptEndCase {
    const char* name;
    std::vector<ScriptedPeer::Step> script;
};

class PromptEndTest : public PollFixture, public ::testing::WithParamInterface<PromptEndCase> {};

// These repeat three ScriptedServerTest replies and add a timing check: the failure line must come
// within 5 s.
TEST_P(PromptEndTest, TheServerIsNotAnsweringAtOnce) {
    ScriptedPeer peer(GetParam().script);
    const TServerEntry& server = AddServer("127.0.0.1", peer.Port(), {12345});
    const DWORD start = ::GetTickCount();
    Poll();
    const DWORD took = ::GetTickCount() - start;
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(server), "Удалённый сервер не отвечает", "Приём завершён"}));
    EXPECT_LT(took, 5000u);
}

// Each reply gives nothing usable: a closed connection, a length below the 10-byte header, or one
// byte over 524,288,000.
INSTANTIATE_TEST_SUITE_P(
    Replies, PromptEndTest,
    ::testing::Values(
        PromptEndCase{"ClosedAtOnce", {ScriptedPeer::Close()}},
        PromptEndCase{"LengthNine", {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(9, 2, 0)), ScriptedPeer::Hold()}},
        PromptEndCase{"LengthOverTheLimit",
                      {ScriptedPeer::Expect(36), ScriptedPeer::Send(Header(524288001, 2, 0)), ScriptedPeer::Hold()}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
