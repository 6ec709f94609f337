#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Lock.h"
#include "platform/Service.h"
#include "platform/Thread.h"
#include "service/Harvelo.h"
#include "support/ServiceHarness.h"
#include "support/ServiceThreadRunner.h"
#include "support/AwaitWork.h"
#include "support/TestSupport.h"

using testing_support::PollUntil;
using testing_support::PumpMessagesUntil;

// The service's own request loop and CheckDataTimer on a service thread of the framework, in
// this process: pause, a period that falls due meanwhile, continue.
namespace {

constexpr char kNoServers[] = "Нет серверов для опроса.";

class SchedulerPauseTest : public ::testing::Test {
protected:
    SchedulerPauseTest() {
        service_.ServiceFolder = folder_.Path();
        // The start of the service but for its folders and lists: the poll timer on the service
        // thread. Without servers, every poll is one log line.
        service_.OnStart = [this](platform::TService*, bool&) { service_.CheckDataTimer.SetEnabled(true); };
        Harvelo = &service_;
    }

    ~SchedulerPauseTest() override {
        if (started_) {
            service_.Controller(SERVICE_CONTROL_STOP);
            PumpMessagesUntil([this] { return thread_.Finished(); }, 20000);
            thread_.WaitFor();
        }
        Harvelo = nullptr;
    }

    void Start() {
        started_ = true;
        thread_.Start();
    }

    ::testing::AssertionResult WaitForState(DWORD state) {
        return PumpMessagesUntil([&] { return recorder_.Current() == state; }, [this] { return thread_.Finished(); },
                                 20000, "the service thread");
    }

    // Looks every 20 ms without dispatching, as the poll timer is the service thread's.
    ::testing::AssertionResult WhileItRuns(const std::function<bool()>& done) {
        return PollUntil(done, [this] { return thread_.Finished(); }, 20000, 20, "the service thread");
    }

    int Polls() {
        const auto lines = testing_support::LogTexts(folder_.Path());
        return static_cast<int>(std::count(lines.begin(), lines.end(), kNoServers));
    }

    std::uint32_t LastPoll() {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        return service_.LastPollTicks;
    }

    testing_support::TempFolder folder_;
    THarvelo service_;
    testing_support::ServiceStates recorder_;
    testing_support::ServiceThreadRunner thread_{service_, recorder_};
    bool started_ = false;
};

TEST_F(SchedulerPauseTest, APollThatFellDueWhilePausedStartsAtTheFirstTickAfterContinue) {
    constexpr std::uint32_t kPeriodMs = 4000;
    service_.Period = kPeriodMs / 1000;
    Start();
    ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
    ASSERT_TRUE(WhileItRuns([this] { return Polls() == 1; })) << "the first poll is due at once";

    service_.Controller(SERVICE_CONTROL_PAUSE);
    ASSERT_TRUE(WaitForState(SERVICE_PAUSED));
    const std::uint32_t first = LastPoll();
    // Paused until the next poll has been due for more than one tick.
    ASSERT_TRUE(PollUntil([&] { return THarvelo::TicksSince(first) > kPeriodMs + 1500; }, 20000, 20));
    EXPECT_EQ(Polls(), 1) << "no poll while paused";

    const DWORD continued = ::GetTickCount();
    service_.Controller(SERVICE_CONTROL_CONTINUE);
    ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
    ASSERT_TRUE(WhileItRuns([this] { return Polls() == 2; }));
    const std::uint32_t afterContinue = LastPoll() - continued;
    std::printf("[ measured ] the due poll started %lu ms after continue\n", static_cast<unsigned long>(afterContinue));
    EXPECT_LT(afterContinue, 2000u) << "one tick comes every second; the period had passed";
}

}  // namespace
