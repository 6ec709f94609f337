#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/Timer.h"
#include "support/TestSupport.h"

// The service runs one timer on its service thread and one on the main thread, and the second
// comes and goes with every folder change. Under Wine the first thread timer of every thread
// has the same id; each timer must still get its own ticks, on its own thread.
namespace {

// A fresh thread whose timer ticks until it is disabled; the thread dispatches on until stopped.
class TickingThread {
public:
    TickingThread() : thread_([this] { Run(); }) {}
    ~TickingThread() {
        stop_.store(true);
        thread_.join();
    }

    void DisableTimer() { disable_.store(true); }

    std::atomic<int> Ticks{0};
    std::atomic<int> TicksElsewhere{0};

private:
    void Run() {
        const DWORD self = ::GetCurrentThreadId();
        platform::TTimer timer;
        timer.SetInterval(30);
        timer.OnTimer = [&](platform::TTimer*) { ++(::GetCurrentThreadId() == self ? Ticks : TicksElsewhere); };
        timer.SetEnabled(true);
        while (!stop_.load()) {
            if (disable_.load()) timer.SetEnabled(false);
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    std::atomic<bool> disable_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool Await(const std::function<bool()>& done) {
    return testing_support::PumpMessagesUntil(done, 5000);
}

TEST(TimerThreadsTest, TimersOfTwoThreadsKeepTheirOwnTicksWhenOneIsDisabled) {
    TickingThread service, main;
    ASSERT_TRUE(Await([&] { return service.Ticks.load() >= 2 && main.Ticks.load() >= 2; }));
    main.DisableTimer();
    ::Sleep(100);
    const int mainTicks = main.Ticks.load();
    const int serviceTicks = service.Ticks.load();
    EXPECT_TRUE(Await([&] { return service.Ticks.load() >= serviceTicks + 3; }))
        << "the other thread's timer goes on ticking";
    EXPECT_LE(main.Ticks.load(), mainTicks + 1) << "at most a tick that was queued already";
    EXPECT_EQ(service.TicksElsewhere.load(), 0);
    EXPECT_EQ(main.TicksElsewhere.load(), 0);
}

}  // namespace
