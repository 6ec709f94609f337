/*
 * Drives a TService through its life on a service thread. ServiceThreadRunner runs the service and
 * passes each status it reports to a RecordingSink, while the tests send control codes straight to
 * Controller. Each test starts the service and pumps messages until the sink shows the wanted
 * state. It then sends stops, pauses or other codes and checks the order of states, checkpoints,
 * wait hints and accepted controls. TearDown stops a service that has not stopped and waits for
 * the runner.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/Lock.h"
#include "platform/Service.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "support/ServiceThreadRunner.h"
#include "support/AwaitWork.h"
#include "support/TestSupport.h"

namespace {

// Records every status the service reports, in order.
class RecordingSink : public platform::ServiceStatusSink {
public:
    void Report(const SERVICE_STATUS& status) override {
        // Reports arrive from the service's threads while the test reads them, so the list is
        // guarded by the lock.
        std::lock_guard<platform::TLock> guard(lock_);
        reports_.push_back(status);
    }
    std::vector<SERVICE_STATUS> Reports() {
        std::lock_guard<platform::TLock> guard(lock_);
        // Returns a copy taken under the lock, so callers can walk it without holding the lock.
        return reports_;
    }
    std::vector<DWORD> States() {
        std::vector<DWORD> states;
        for (const auto& s : Reports()) {
            // Repeated reports of one state collapse into one entry, so checkpoint updates do not
            // lengthen the sequence.
            if (states.empty() || states.back() != s.dwCurrentState) states.push_back(s.dwCurrentState);
        }
        return states;
    }
    DWORD Current() {
        auto reports = Reports();
        // 0 means nothing has been reported yet.
        return reports.empty() ? 0 : reports.back().dwCurrentState;
    }

private:
    platform::TLock lock_;
    std::vector<SERVICE_STATUS> reports_;
};

// A service whose start enables a one-second-style timer on the service thread.
class ProbeService : public platform::TService {
public:
    ProbeService() : TService("Probe", "Probe service") {
        OnStart = [this](TService*, bool& started) {
            // failStart makes the start throw before started is set.
            if (failStart) throw std::runtime_error("start failed");
            // allowStart false declines the start.
            started = allowStart;
            // A 20 ms timer counts ticks, giving the pause test something that runs on the service
            // thread.
            timer.SetInterval(20);
            timer.OnTimer = [this](platform::TTimer*) { ++ticks; };
            timer.SetEnabled(true);
        };
        // Processes the service thread's requests until the service is terminated, then stops the
        // timer.
        OnExecute = [this](TService*) {
            executed = true;
            while (!Terminated()) ServiceThread().ProcessRequests(true);
            timer.SetEnabled(false);
        };
    }
    // No handler is registered, since the tests call Controller directly.
    LPHANDLER_FUNCTION GetServiceController() override { return nullptr; }

    bool failStart = false;
    bool allowStart = true;
    std::atomic<bool> executed{false};
    std::atomic<int> ticks{0};
    platform::TTimer timer;
};

// A service that has reported stopped does nothing more: a wait for anything else fails then.
::testing::AssertionResult WhileItRuns(RecordingSink& sink, const std::function<bool()>& done,
                                       DWORD timeoutMs = 5000) {
    // Fails as soon as the sink shows stopped, instead of waiting out the full time for a service
    // that will report nothing more.
    return testing_support::PumpMessagesUntil(
        done, [&] { return sink.Current() == SERVICE_STOPPED; }, timeoutMs, "the service");
}

::testing::AssertionResult WaitForState(RecordingSink& sink, DWORD state) {
    return WhileItRuns(sink, [&] { return sink.Current() == state; });
}

class ServiceTest : public ::testing::Test {
protected:
    void StartService() {
        runner_.Start();
        ASSERT_TRUE(WaitForState(sink_, SERVICE_RUNNING));
    }
    void TearDown() override {
        // Stops a service still running, then waits in either case, so no service thread outlives
        // the fixture.
        if (sink_.Current() != SERVICE_STOPPED) service_.Controller(SERVICE_CONTROL_STOP);
        runner_.WaitFor();
    }
    ProbeService service_;
    RecordingSink sink_;
    // Declared after service_ and sink_ because members are built in order and the runner takes
    // both. It is also destroyed before them.
    testing_support::ServiceThreadRunner runner_{service_, sink_};
};

TEST_F(ServiceTest, StopEndsTheRequestLoopAndReportsStopped) {
    StartService();
    service_.Controller(SERVICE_CONTROL_STOP);
    runner_.WaitFor();
    EXPECT_TRUE(service_.executed.load());
    EXPECT_TRUE(service_.Terminated());
    // Exactly these four distinct states, in this order.
    EXPECT_EQ(sink_.States(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_STOP_PENDING,
                                                  SERVICE_STOPPED}));
}

TEST_F(ServiceTest, ShutdownStopsLikeStop) {
    StartService();
    service_.Controller(SERVICE_CONTROL_SHUTDOWN);
    runner_.WaitFor();
    EXPECT_EQ(sink_.States(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_STOP_PENDING,
                                                  SERVICE_STOPPED}));
}

TEST_F(ServiceTest, AcceptsNoControlWhileStartingAndStopPauseShutdownWhileRunning) {
    StartService();
    const auto reports = sink_.Reports();
    EXPECT_EQ(reports.front().dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    // While starting, no controls are accepted and the wait hint is 5000 ms.
    EXPECT_EQ(reports.front().dwControlsAccepted, 0u);
    EXPECT_EQ(reports.front().dwWaitHint, 5000u);
    EXPECT_EQ(reports.back().dwControlsAccepted,
              static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN));
    EXPECT_EQ(reports.back().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
}

TEST_F(ServiceTest, PauseHoldsTheServiceThreadsTimerUntilContinue) {
    StartService();
    ASSERT_TRUE(WhileItRuns(sink_, [&] { return service_.ticks.load() > 0; }, 3000));
    service_.Controller(SERVICE_CONTROL_PAUSE);
    ASSERT_TRUE(WaitForState(sink_, SERVICE_PAUSED));
    // Ticks may still be counted until paused is reported, so the count is taken afterwards and
    // must not move during the next 200 ms.
    const int pausedAt = service_.ticks.load();
    ::Sleep(200);
    EXPECT_EQ(service_.ticks.load(), pausedAt);

    service_.Controller(SERVICE_CONTROL_CONTINUE);
    ASSERT_TRUE(WaitForState(sink_, SERVICE_RUNNING));
    // After continue, the timer counts again.
    EXPECT_TRUE(WhileItRuns(sink_, [&] { return service_.ticks.load() > pausedAt; }, 3000));
}

TEST_F(ServiceTest, StopWhilePausedStopsTheService) {
    StartService();
    service_.Controller(SERVICE_CONTROL_PAUSE);
    ASSERT_TRUE(WaitForState(sink_, SERVICE_PAUSED));
    service_.Controller(SERVICE_CONTROL_STOP);
    runner_.WaitFor();
    // The paused state appears between running and stop pending.
    EXPECT_EQ(sink_.States(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_PAUSED,
                                                  SERVICE_STOP_PENDING, SERVICE_STOPPED}));
}

TEST_F(ServiceTest, InterrogateReportsAgainAndOtherCodesDoNothing) {
    StartService();
    const std::size_t before = sink_.Reports().size();
    // The unknown code adds no report and interrogate adds exactly one, with the state still
    // running.
    service_.Controller(200);  // a user-defined code
    service_.Controller(SERVICE_CONTROL_INTERROGATE);
    ASSERT_TRUE(WhileItRuns(sink_, [&] { return sink_.Reports().size() == before + 1; }, 3000));
    EXPECT_EQ(sink_.Current(), static_cast<DWORD>(SERVICE_RUNNING));
    ::Sleep(50);
    // Checked again after a short sleep, so a late extra report would still show up.
    EXPECT_EQ(sink_.Reports().size(), before + 1);
}

TEST_F(ServiceTest, StopProgressRaisesTheCheckpoint) {
    // Replaces the fixture's execute handler before the start. It reports stop progress twice
    // after the loop ends.
    service_.OnExecute = [this](platform::TService*) {
        while (!service_.Terminated()) service_.ServiceThread().ProcessRequests(true);
        service_.ReportStopProgress();
        service_.ReportStopProgress();
    };
    StartService();
    service_.Controller(SERVICE_CONTROL_STOP);
    runner_.WaitFor();
    std::vector<DWORD> checkpoints;
    for (const auto& s : sink_.Reports()) {
        if (s.dwCurrentState == SERVICE_STOP_PENDING) checkpoints.push_back(s.dwCheckPoint);
    }
    // The two calls follow a first stop-pending report, so the checkpoints run 1, 2, 3.
    EXPECT_EQ(checkpoints, (std::vector<DWORD>{1, 2, 3}));
}

TEST_F(ServiceTest, AStartThatThrowsOrDeclinesNeverExecutes) {
    // Both a throwing start and a declined one must go from start pending straight to stopped
    // without running OnExecute.
    for (bool throws : {true, false}) {
        ProbeService service;
        service.failStart = throws;
        service.allowStart = false;
        RecordingSink sink;
        testing_support::ServiceThreadRunner runner(service, sink);
        runner.Start();
        runner.WaitFor();
        EXPECT_FALSE(service.executed.load());
        EXPECT_EQ(sink.States(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_STOPPED}));
    }
    // Starts the fixture's own service so TearDown has a running service to stop.
    StartService();  // the fixture's own service, for TearDown
}

// A start that works for a while, telling its progress all the time, as the first rebuild of
// the lists does.
TEST_F(ServiceTest, ALongStartReportsStartPendingWithGrowingCheckpointsAtMostEveryInterval) {
    constexpr DWORD kStartMs = 1000;
    int calls = 0;
    // The handler leaves started as it was passed in, and the service is still expected to reach
    // running.
    service_.OnStart = [&](platform::TService*, bool&) {
        const DWORD begun = ::GetTickCount();
        while (::GetTickCount() - begun < kStartMs) {
            // Called about every millisecond for a second. The service itself limits how often a
            // call becomes a report.
            service_.ReportStartProgress();
            ++calls;
            ::Sleep(1);
        }
    };
    StartService();
    std::vector<SERVICE_STATUS> pending;
    for (const auto& s : sink_.Reports()) {
        if (s.dwCurrentState == SERVICE_START_PENDING) pending.push_back(s);
    }
    // The +1 allows one report more than the whole intervals in the start time. With a 100 ms
    // interval, for example, the limit is 11 and the test accepts 8 to 11 for timing.
    const std::size_t most = kStartMs / platform::TService::kStartProgressIntervalMs + 1;
    ASSERT_GE(pending.size(), most - 3) << "one report about every interval";
    EXPECT_LE(pending.size(), most) << "of " << calls << " calls";
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Checkpoints count up from 1 with no gaps. Each report carries kWaitHint, and no control
        // is accepted while starting.
        EXPECT_EQ(pending[i].dwCheckPoint, i + 1);
        EXPECT_EQ(pending[i].dwWaitHint, platform::TService::kWaitHint);
        EXPECT_EQ(pending[i].dwControlsAccepted, 0u);
    }
    EXPECT_EQ(sink_.Current(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceTest, StartProgressOnceRunningReportsNothing) {
    StartService();
    const std::size_t before = sink_.Reports().size();
    ::Sleep(platform::TService::kStartProgressIntervalMs + 20);
    // Called after the interval has passed, so the rate limit cannot be why nothing is reported.
    service_.ReportStartProgress();
    EXPECT_EQ(sink_.Reports().size(), before);
    EXPECT_EQ(sink_.Current(), static_cast<DWORD>(SERVICE_RUNNING));
}

}  // namespace
