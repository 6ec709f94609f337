/*
 * Tests for platform::TTimer. They check that ticks come to the thread that enabled the timer,
 * that enabling an enabled timer keeps its schedule, that disabling stops further ticks, and that
 * an exception thrown from OnTimer reaches the handler set by SetApplicationExceptionHandler.
 * Every tick is delivered by dispatching messages on the timer's thread, so each test pumps
 * messages while it waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/ApplicationErrors.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "support/AwaitWork.h"
#include "support/TestSupport.h"

using testing_support::PumpMessagesUntil;

namespace {

// A thread that enables a timer and dispatches its own messages until told to stop.
class TimerThread : public platform::TThread {
public:
    // Constructed with the thread object but enabled inside Execute, so the timer belongs to the
    // worker rather than the constructing thread.
    platform::TTimer timer;
    std::atomic<int> ticks{0};
    std::atomic<DWORD> tickThread{0};

protected:
    void Execute() override {
        timer.SetInterval(50);
        timer.OnTimer = [this](platform::TTimer*) {
            tickThread = ::GetCurrentThreadId();
            ++ticks;
        };
        timer.SetEnabled(true);
        // Drains the queue, then waits at most 10 ms for new input, so ticks are dispatched
        // promptly and Terminated is checked again soon after.
        while (!Terminated()) {
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        // Disabled on the same thread that enabled it, before Execute returns.
        timer.SetEnabled(false);
    }
};

TEST(TimerTest, TicksComeToTheThreadThatEnabledIt) {
    TimerThread thread;
    thread.Start();
    // The main thread dispatches too: none of the ticks may come here.
    ASSERT_TRUE(PumpMessagesUntil([&] { return thread.ticks.load() >= 3; }, [&] { return thread.Finished(); }, 5000,
                                  "the timer's thread"));
    thread.Terminate();
    thread.WaitFor();
    // tickThread holds the thread of the latest tick; matching the worker's ID shows the main
    // thread's pumping did not receive it.
    EXPECT_EQ(thread.tickThread.load(), thread.ThreadID());
}

// With a 400 ms interval and a second enable at about 250 ms, an untouched schedule ticks near 400
// ms and a restart near 650 ms; the 600 ms bound tells them apart.
TEST(TimerTest, EnablingAnEnabledTimerDoesNotRestartIt) {
    platform::TTimer timer;
    timer.SetInterval(400);
    DWORD firstTick = 0;
    timer.OnTimer = [&](platform::TTimer* sender) {
        if (firstTick == 0) firstTick = ::GetTickCount();
        // Disabling in the handler leaves one tick, and Enabled() reads false afterwards.
        sender->SetEnabled(false);
    };
    const DWORD start = ::GetTickCount();
    timer.SetEnabled(true);
    // A predicate that never holds makes this pump for the full 250 ms.
    PumpMessagesUntil([] { return false; }, 250);
    timer.SetEnabled(true);  // would move the tick to 650 ms if it restarted the timer
    ASSERT_TRUE(PumpMessagesUntil([&] { return firstTick != 0; }, 3000));
    EXPECT_LT(firstTick - start, 600u);
    EXPECT_FALSE(timer.Enabled());
}

TEST(TimerTest, ADisabledTimerDeliversNoMoreTicks) {
    platform::TTimer timer;
    timer.SetInterval(30);
    int ticks = 0;
    timer.OnTimer = [&](platform::TTimer*) { ++ticks; };
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpMessagesUntil([&] { return ticks >= 2; }, 3000));
    ::Sleep(100);  // a tick may be queued now
    timer.SetEnabled(false);
    const int seen = ticks;
    PumpMessagesUntil([] { return false; }, 200);
    // A tick queued during the 100 ms sleep must not be delivered once the timer is disabled.
    EXPECT_EQ(ticks, seen);
}

TEST(TimerTest, AnExceptionOutOfATickGoesToTheApplicationHandler) {
    std::vector<std::string> handled;
    platform::SetApplicationExceptionHandler([&](const std::string& message) { handled.push_back(message); });
    platform::TTimer timer;
    timer.SetInterval(30);
    timer.OnTimer = [](platform::TTimer* sender) {
        // Disabling before the throw limits this to one tick, so exactly one message reaches the
        // handler.
        sender->SetEnabled(false);
        throw std::runtime_error("tick failed");
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !handled.empty(); }, 3000));
    // Reset before handled goes out of scope, since the handler captured it by reference.
    platform::SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(handled, std::vector<std::string>{"tick failed"});
}

}  // namespace
