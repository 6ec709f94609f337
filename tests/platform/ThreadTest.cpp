/*
 * Tests for platform::TThread. They check that Synchronize runs a step on the main thread and
 * raises the step's exception again in the worker, that OnTerminate runs on the main thread after
 * Execute before a FreeOnTerminate thread deletes itself, that Terminate is seen by a polling
 * body, and that a thread runs nothing before Start. RecordingThread takes Execute's body as a
 * lambda and can report its own destruction through an atomic flag. Tests that need the main
 * thread to run steps pump its messages with PumpMessagesUntil while the worker runs, then WaitFor
 * the worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/MainThread.h"
#include "platform/Thread.h"
#include "support/AwaitWork.h"
#include "support/TestSupport.h"

using testing_support::PumpMessagesUntil;

namespace {

// Opens Synchronize to the tests' lambdas and turns Execute into a call of body, so one class
// serves every test.
class RecordingThread : public platform::TThread {
public:
    std::function<void(RecordingThread&)> body;
    // Null unless a test wants to see the object freed; the destructor then stores true, which the
    // termination test waits on.
    std::atomic<bool>* destroyed = nullptr;
    ~RecordingThread() override {
        if (destroyed) destroyed->store(true);
    }
    using TThread::Synchronize;

protected:
    // An empty body makes Execute return at once.
    void Execute() override {
        if (body) body(*this);
    }
};

TEST(ThreadTest, SynchronizeRunsTheStepOnTheMainThreadWhileTheWorkerWaits) {
    const DWORD mainThread = ::GetCurrentThreadId();
    std::atomic<DWORD> stepThread{0};
    std::atomic<bool> sawStepDone{false};
    std::atomic<bool> done{false};
    RecordingThread thread;
    thread.body = [&](RecordingThread& self) {
        bool stepDone = false;
        // The step can run on the main thread only while that thread pumps messages, which happens
        // at the PumpMessagesUntil call after Start; until then the worker stays inside
        // Synchronize.
        self.Synchronize([&] {
            stepThread = ::GetCurrentThreadId();
            ::Sleep(50);  // the worker must still be waiting when this ends
            stepDone = true;
        });
        // stepDone is a plain local of the worker, so reading true here shows Synchronize returned
        // only after the step had finished.
        sawStepDone = stepDone;
        done = true;
    };
    thread.Start();
    ASSERT_TRUE(PumpMessagesUntil([&] { return done.load(); }, [&] { return thread.Finished(); }, 5000, "the worker"));
    // Joins the worker before the locals its lambda captured by reference go out of scope.
    thread.WaitFor();
    EXPECT_EQ(stepThread.load(), mainThread);
    EXPECT_TRUE(sawStepDone.load());
}

TEST(ThreadTest, AnExceptionOfAStepIsRaisedAgainInTheWorker) {
    std::atomic<bool> caught{false};
    std::atomic<bool> done{false};
    RecordingThread thread;
    thread.body = [&](RecordingThread& self) {
        try {
            // The step throws on the main thread; the catch expects the same exception type and
            // message to come out of Synchronize in the worker.
            self.Synchronize([] { throw std::runtime_error("step failed"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "step failed";
        }
        done = true;
    };
    thread.Start();
    ASSERT_TRUE(PumpMessagesUntil([&] { return done.load(); }, [&] { return thread.Finished(); }, 5000, "the worker"));
    thread.WaitFor();
    EXPECT_TRUE(caught.load());
}

TEST(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    // Called on the main thread itself, the step runs inline with no pumping, and Synchronize
    // returns true.
    EXPECT_TRUE(platform::MainThread::Synchronize([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

struct TerminationCase {
    const char* name;
    bool throws;
};

class ThreadTerminationTest : public ::testing::TestWithParam<TerminationCase> {};

TEST_P(ThreadTerminationTest, OnTerminateRunsOnTheMainThreadAfterExecuteAndThenTheObjectIsFreed) {
    const DWORD mainThread = ::GetCurrentThreadId();
    std::vector<std::string> order;  // touched on the worker before OnTerminate, then on the main thread
    std::atomic<bool> destroyed{false};
    std::atomic<DWORD> terminateThread{0};
    std::atomic<bool> terminated{false};
    bool hadFatalException = false;

    // Never deleted here: with SetFreeOnTerminate(true) the thread deletes itself after
    // OnTerminate, and the destructor sets destroyed.
    auto* thread = new RecordingThread;
    thread->destroyed = &destroyed;
    const bool throws = GetParam().throws;
    thread->body = [&order, throws](RecordingThread&) {
        order.push_back("execute");
        if (throws) throw std::runtime_error("execute failed");
    };
    // EXPECT_FALSE(destroyed) checks the object still lives while OnTerminate runs; FatalException
    // is expected to be set only when Execute threw.
    thread->OnTerminate = [&](platform::TThread* sender) {
        order.push_back("terminate");
        terminateThread = ::GetCurrentThreadId();
        hadFatalException = static_cast<bool>(sender->FatalException());
        EXPECT_FALSE(destroyed.load());
        terminated = true;
    };
    thread->SetFreeOnTerminate(true);
    thread->Start();

    // Waiting for the destructor rather than for terminated also proves the object was freed.
    ASSERT_TRUE(PumpMessagesUntil([&] { return destroyed.load(); }, 5000));
    EXPECT_TRUE(terminated.load());
    EXPECT_EQ(terminateThread.load(), mainThread);
    EXPECT_EQ(order, (std::vector<std::string>{"execute", "terminate"}));
    EXPECT_EQ(hadFatalException, throws);
}

// The third argument names the instances by the case's name, giving Returns and Throws.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadTerminationTest,
                         ::testing::Values(TerminationCase{"Returns", false}, TerminationCase{"Throws", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Terminate only sets the flag that Terminated() reads; the body checks it every 5 ms and returns,
// so WaitFor can end.
TEST(ThreadTest, TerminateIsSeenByTheRunningBody) {
    std::atomic<int> turns{0};
    RecordingThread thread;
    thread.body = [&](RecordingThread& self) {
        while (!self.Terminated()) {
            ++turns;
            ::Sleep(5);
        }
    };
    thread.Start();
    ::Sleep(50);
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    // A positive count shows the body was running during the 50 ms before Terminate.
    EXPECT_GT(turns.load(), 0);
}

// Before Start the thread already has a handle, so its priority can be set and read back, yet its
// body does not run during the 50 ms sleep.
TEST(ThreadTest, RunsSuspendedUntilStartedAndAtTheGivenPriority) {
    std::atomic<bool> ran{false};
    {
        RecordingThread thread;
        thread.body = [&](RecordingThread&) { ran = true; };
        thread.SetPriority(platform::TThreadPriority::tpIdle);
        EXPECT_EQ(::GetThreadPriority(thread.Handle()), THREAD_PRIORITY_IDLE);
        ::Sleep(50);
        EXPECT_FALSE(ran.load());
    }
    // Leaving the block destroys the never-started thread; its body must not have run.
    EXPECT_FALSE(ran.load()) << "a thread freed before its start runs nothing";

    RecordingThread started;
    started.body = [&](RecordingThread&) { ran = true; };
    started.Start();
    started.WaitFor();
    EXPECT_TRUE(ran.load());
}

}  // namespace
