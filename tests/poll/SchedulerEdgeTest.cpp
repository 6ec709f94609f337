/*
 * Tests the scheduler through CheckDataTimerTimer, which Tick calls directly on the test thread.
 * The cases cover which date the client asks from given ValidWeeks, which proxy fields are copied
 * into the client, and that a tick during a running poll starts nothing while the first tick after
 * a long poll starts the next. They also check that a data folder changed mid-poll is used only
 * from the next poll. LastPollTicks, DataFolder and ActiveClientThread are read and written under
 * StateLock.
 */
#include <cstdio>
#include <mutex>

#include "PollFixture.h"
#include "client/OnlineClient.h"
#include "platform/IniFile.h"
#include "support/HandedOverSteps.h"
#include "support/ScriptedPeer.h"

using testing_support::Bytes;
using testing_support::PumpMessagesUntil;
using testing_support::ReadFileBytesOrEmpty;
using testing_support::ScriptedPeer;

// What the scheduler hands each client, and when the next poll comes.
namespace {

// A port where nothing listens any more.
std::uint16_t ClosedPort() {
    // The peer is destroyed on return, leaving its port with nothing listening.
    ScriptedPeer peer({});
    return peer.Port();
}

// DDMMYY of the Monday `weeks` weeks before the Monday of this week, by the system's calendar.
std::string MondayWeeksBack(unsigned weeks) {
    SYSTEMTIME day;
    ::GetLocalTime(&day);
    // Starting from local midnight, so subtracting whole days lands on a midnight.
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    FILETIME file;
    ::SystemTimeToFileTime(&day, &file);
    ULARGE_INTEGER ticks;
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // Monday (1) gives 0 days back and Sunday (0) gives 6.
    const unsigned sinceMonday = (day.wDayOfWeek + 6u) % 7u;  // wDayOfWeek: Sunday 0
    // FILETIME counts 100 ns ticks, 864000000000 per day; on a Wednesday with weeks 2 this
    // subtracts 2 + 14 = 16 days.
    ticks.QuadPart -= (sinceMonday + 7ull * weeks) * 24ull * 3600ull * 10000000ull;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    ::FileTimeToSystemTime(&file, &day);
    char text[8];
    // Six digits and the terminator fit the eight-byte buffer; the year keeps only its last two
    // digits.
    std::snprintf(text, sizeof text, "%02u%02u%02u", day.wDay, day.wMonth, day.wYear % 100u);
    return text;
}

class SchedulerEdgeTest : public PollFixture {
protected:
    // Runs the timer handler on this thread, where the test pumps messages as the main thread.
    void Tick() { service_.CheckDataTimerTimer(&service_.CheckDataTimer); }

    std::uint32_t LastPoll() {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        return service_.LastPollTicks;
    }

    // The running client. It lives at least until this thread runs its termination handler.
    TOnlineClientThread& Client() {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        // The lock is held only while the pointer is read; the reference outlives it.
        return *static_cast<TOnlineClientThread*>(ActiveClientThread);
    }
};

TEST_F(SchedulerEdgeTest, TheWeeksOfTheSettingsSetTheDateTheClientAsksFrom) {
    peers::DataServer& server = AddDataServer({12345});
    // Period=0 and ValidWeeks=2 reach the service through ReadSettings, as its ini file would.
    testing_support::WriteFileBytes(service_.IniFileName(), "[ONLINE]\r\nPeriod=0\r\nValidWeeks=2\r\n");
    {
        platform::TIniFile ini(service_.IniFileName());
        service_.ReadSettings(ini);
    }
    // Device 12345 has no local file, so the request should start at this limit with offset 0.
    const std::string limit = MondayWeeksBack(2);
    Tick();
    ASSERT_TRUE(WaitForPollEnd(30000));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].Message.Entries.size(), 1u);
    EXPECT_EQ(requests[0].Message.Entries[0].Date, limit) << "without a local file the request starts at the limit";
    EXPECT_EQ(requests[0].Message.Entries[0].Start, 0u);
}

struct ProxyCase {
    const char* name;
    bool useProxy;
};

class SchedulerProxyTest : public SchedulerEdgeTest, public ::testing::WithParamInterface<ProxyCase> {};

// The client is read while it waits for its first line to be logged on this thread.
TEST_P(SchedulerProxyTest, TheClientHoldsTheProxyFieldsOnlyWhenTheProxyIsUsed) {
    // Both the server's port and the proxy's port have no listener.
    AddServer("127.0.0.1", ClosedPort(), {12345});
    const std::uint16_t proxyPort = ClosedPort();
    service_.UseProxy = GetParam().useProxy;
    service_.ProxyHost = "127.0.0.1";
    service_.ProxyPort = proxyPort;
    service_.ProxyVersion = 4;
    service_.ProxyUser = "user";
    service_.ProxyPassword = "secret";
    service_.Period = 0;
    Tick();
    ASSERT_TRUE(ClientRuns());
    const TOnlineClientThread& client = Client();
    const bool copied = GetParam().useProxy;
    EXPECT_EQ(client.UseProxy, copied);
    EXPECT_EQ(client.ProxyHost, copied ? "127.0.0.1" : "");
    EXPECT_EQ(client.ProxyPort, copied ? proxyPort : 0);
    EXPECT_EQ(client.ProxyVersion, copied ? 4 : 0);
    EXPECT_EQ(client.ProxyUser, copied ? "user" : "");
    EXPECT_EQ(client.ProxyPassword, copied ? "secret" : "");
    // Waiting for the end lets the termination handler run before the fixture is torn down.
    ASSERT_TRUE(WaitForPollEnd(30000));
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerProxyTest,
                         ::testing::Values(ProxyCase{"WithoutProxy", false}, ProxyCase{"WithProxy", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerEdgeTest, APollLongerThanThePeriodIsFollowedByTheNextAtTheFirstTickAfterIt) {
    // An empty reply of type 2, three seconds after the request, with a period of one second.
    ScriptedPeer slow({ScriptedPeer::Expect(36), ScriptedPeer::Pause(3000),
                       ScriptedPeer::Send(Bytes({10, 0, 0, 0, 2, 0, 0, 0, 0, 0})), ScriptedPeer::Hold()});
    AddServer("127.0.0.1", slow.Port(), {12345});
    // Period is in seconds, so 1 here means the 1000 ms that the waits below compare against.
    service_.Period = 1;
    Tick();
    ASSERT_TRUE(ClientRuns());
    const std::uint32_t first = LastPoll();

    // Pumped past one period while the peer is still in its 3000 ms pause.
    ASSERT_TRUE(PumpMessagesUntil([&] { return THarvelo::TicksSince(first) > 1000; }, 10000));
    ASSERT_TRUE(ClientRuns()) << "the reply is still due";
    Tick();
    // An unchanged LastPoll shows that the tick during the running poll started nothing.
    EXPECT_EQ(LastPoll(), first) << "polls never overlap";

    ASSERT_TRUE(WaitForPollEnd(30000));
    // More than a period has passed by the end, so the next tick must start a poll at once instead
    // of waiting another period.
    ASSERT_GT(THarvelo::TicksSince(first), 1000u);
    Tick();
    EXPECT_TRUE(ClientRuns());
    EXPECT_NE(LastPoll(), first) << "the period runs from start to start";
    // The second client is terminated rather than awaited to its own end.
    TerminateClient();
    EXPECT_TRUE(WaitForPollEnd(30000));
}

TEST_F(SchedulerEdgeTest, ADataFolderChangedDuringAPollIsUsedFromTheNextPollOn) {
    AddDataServer({12345});
    // The file sits on data server 0 under device 12345, so the first poll copies it into the
    // local store.
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(100, 1));
    const std::string before = service_.DataFolder + "\\0012345\\0012345-240115.bin";
    // The test never creates Other, so its absence after the first poll shows the first client
    // never wrote there.
    const std::string other = folder_ / "Other";
    const std::string after = other + "\\0012345\\0012345-240115.bin";

    StartPoll();
    // The client takes its copy before its first line, which waits here until this thread
    // dispatches it.
    ASSERT_TRUE(testing_support::StepHandedOver(10000));
    {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        // Changed under StateLock while the client runs, after it has taken its copy of the
        // folder.
        service_.DataFolder = other;
    }
    ASSERT_TRUE(WaitForPollEnd(30000));
    EXPECT_EQ(ReadFileBytesOrEmpty(before), Pattern(100, 1));
    EXPECT_FALSE(testing_support::PathExists(other));

    // The second poll writes under Other, and the file under the old folder stays as the first
    // poll left it.
    Poll();
    EXPECT_EQ(ReadFileBytesOrEmpty(after), Pattern(100, 1));
    EXPECT_EQ(ReadFileBytesOrEmpty(before), Pattern(100, 1));
}

}  // namespace
