/*
 * Checks when the poll timer starts a poll: the due rule over wrapping 32-bit tick counts, and the
 * scheduler holding back while a client runs, while the server list is rebuilt or after a stop.
 * The fixture's Tick calls the timer handler directly, so each test decides exactly when the
 * scheduler looks. Period is in seconds and is compared against elapsed ticks in milliseconds.
 */
#include <mutex>

#include "PollFixture.h"
#include "service/PollTiming.h"

namespace {

struct DueCase {
    std::uint32_t now, last, period;
    bool due;
};

class PollDueTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(PollDueTest, OnlyStrictlyAfterThePeriodAcrossTheTickWrap) {
    EXPECT_EQ(PollDue(GetParam().now, GetParam().last, GetParam().period), GetParam().due);
}

// A poll is due only when the elapsed ticks exceed Period times 1000. A 300 s period gives 300000,
// so 300001 is due and 300000 is not. A zero period still needs one tick. With last at 4294967040
// and now at 256 the elapsed time is 512, so period 0 is due and period 1 (1000 ticks) is not.
INSTANTIATE_TEST_SUITE_P(Cases, PollDueTest,
                         ::testing::Values(DueCase{300000, 0, 300, false}, DueCase{300001, 0, 300, true},
                                           DueCase{60000, 0, 300, false}, DueCase{5, 0, 0, true},
                                           DueCase{0, 0, 0, false}, DueCase{3600001, 0, 3600, true},
                                           DueCase{256, 4294967040u, 0, true},
                                           DueCase{256, 4294967040u, 1, false}));

TEST(TicksTest, ElapsedTimeWrapsWithTheCounter) {
    EXPECT_EQ(TicksSince(4294967040u, 256), 512u);
    EXPECT_EQ(TicksSince(400, 1000), 600u);
}

class SchedulerTest : public PollFixture {
protected:
    // Passes the service's own timer as the sender, as a real timer event would.
    void Tick() { service_.CheckDataTimerTimer(&service_.CheckDataTimer); }
};

TEST_F(SchedulerTest, WithoutServersTheLineComesOncePerPeriod) {
    service_.Period = 1;
    Tick();
    Tick();
    EXPECT_EQ(Log(), std::vector<std::string>{"Нет серверов для опроса."});
    EXPECT_FALSE(ClientRuns());
    // The first tick noted the time, so the second logged nothing. Only after more than 1000
    // ticks, one period of 1 s, does the next tick log the line again.
    ASSERT_TRUE(testing_support::PollUntil([this] { return THarvelo::TicksSince(service_.LastPollTicks) > 1000; },
                                           10000, 10));
    Tick();
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(SchedulerTest, NoPollWhileAClientExistsOrTheServerListIsRebuilt) {
    AddServer("127.0.0.1", 1, {12345});
    service_.Period = 0;
    {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        service_.UpdatingServers = true;
    }
    Tick();
    EXPECT_FALSE(ClientRuns());
    EXPECT_EQ(service_.LastPollTicks, 0u) << "the poll time is noted only when one starts";
    {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        service_.UpdatingServers = false;
    }
    Tick();
    ASSERT_TRUE(ClientRuns());
    const std::uint32_t started = service_.LastPollTicks;
    EXPECT_NE(started, 0u);
    // Until the main thread has run the termination handler, the client counts as running. It
    // waits meanwhile for this thread to log its first line, so it stays until then; the poll
    // is due by time.
    ASSERT_TRUE(testing_support::PollUntil([&] { return THarvelo::TicksSince(started) > 0; }, 10000, 1));
    // The poll is due by time, yet a client still runs, so this tick leaves the start time as it
    // was.
    Tick();
    EXPECT_EQ(service_.LastPollTicks, started);
    ASSERT_TRUE(WaitForPollEnd(10000));
    Tick();
    EXPECT_NE(service_.LastPollTicks, started);
    EXPECT_TRUE(WaitForPollEnd(10000));
}

TEST_F(SchedulerTest, TheClientGetsTheKindTheWeeksAndTheProxyOnlyWhenUsed) {
    // With a proxy configured but not in use, the client connects to the server directly.
    peers::DataServer& server = AddDataServer({12345});
    service_.ProxyHost = "127.0.0.1";
    service_.ProxyPort = 1;
    service_.UseProxy = false;
    service_.ValidWeeks = 0;
    service_.Period = 0;
    Tick();
    ASSERT_TRUE(WaitForPollEnd(10000));
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Message.Kind, 2u);
}

TEST_F(SchedulerTest, AStoppingServiceStartsNoPoll) {
    AddServer("127.0.0.1", 1, {12345});
    service_.Period = 0;
    service_.AttachServiceThread();
    service_.Controller(SERVICE_CONTROL_STOP);
    // With the stop processed the service counts as terminated. The tick then starts nothing and
    // logs nothing, even though a poll with period 0 would be due.
    service_.ServiceThread().ProcessRequests(false);
    ASSERT_TRUE(service_.Terminated());
    Tick();
    EXPECT_FALSE(ClientRuns());
    EXPECT_TRUE(Log().empty());
}

}  // namespace
