#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ServiceFolderFixture.h"
#include "StandInServiceThread.h"
#include "service/DirMonitor.h"

// The monitor's start and stop in this process. A thread of the test stands in for the service
// thread; the test's own thread is the main thread and keeps running the monitor's steps.
namespace {

using testing_support::PumpMessagesUntil;

constexpr char kUpdated[] = "Обновление списка серверов завершено";

class FolderMonitorStopTest : public ServiceFolderFixture {
protected:
    FolderMonitorStopTest() { Harvelo = &service_; }

    ~FolderMonitorStopTest() override {
        if (DirMonitorThread) OnServiceThread([this] { service_.StopMonitoring(); });
        service_.DirTimer.SetEnabled(false);
        Harvelo = nullptr;
    }

    // Runs the step on the stand-in service thread while this thread dispatches its messages.
    void OnServiceThread(std::function<void()> step) {
        auto done = serviceThread_.Post(std::move(step));
        ASSERT_TRUE(PumpMessagesUntil([&] { return done->load(); }, 20000));
    }

    // A step has been posted to this thread and waits there; nothing else posts to it here.
    static bool StepHandedOver() {
        const DWORD start = ::GetTickCount();
        while ((HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) == 0) {
            if (::GetTickCount() - start > 10000) return false;
            ::Sleep(10);
        }
        return true;
    }

    int Rebuilds() {
        int count = 0;
        for (const auto& line : Log()) count += line == kUpdated ? 1 : 0;
        return count;
    }

    StandInServiceThread serviceThread_;
};

TEST_F(FolderMonitorStopTest, AfterTheStopNoStepRunsAndTheNotificationsAreClosed) {
    OnServiceThread([this] { service_.StartMonitoring(); });
    ASSERT_TRUE(DirMonitorThread);
    for (const auto& handle : service_.ChangeHandles) ASSERT_TRUE(handle);
    ASSERT_EQ(Rebuilds(), 1);
    File("DBF\\a.vmd", "12345: PASSWORD=pw;\r\n");
    ASSERT_TRUE(PumpMessagesUntil([this] { return Rebuilds() == 2; }, 10000)) << "the monitor did not follow";

    OnServiceThread([this] { service_.StopMonitoring(); });
    EXPECT_FALSE(DirMonitorThread);
    for (const auto& handle : service_.ChangeHandles) EXPECT_FALSE(handle);

    const std::string overrides = Read("DispPasswords.txt");
    File("DBF\\b.vmd", "22222: PASSWORD=pw;\r\n");
    File("Passwords\\0012345.psw", "secret");
    ASSERT_TRUE(::SetFileAttributesA((root_ / "Devices.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    PumpMessagesUntil([] { return false; }, 1500);
    EXPECT_EQ(service_.ChangeFlags, 0u);
    EXPECT_FALSE(service_.DirTimer.Enabled());
    EXPECT_EQ(Rebuilds(), 2);
    EXPECT_EQ(Read("DispPasswords.txt"), overrides);
}

// The monitor's step is handed over while the main thread is busy elsewhere: the stop waits for
// the monitor, and the step still runs once the main thread takes it.
TEST_F(FolderMonitorStopTest, AStepHandedOverBeforeTheStopStillRunsAndTheStopWaitsForIt) {
    OnServiceThread([this] { service_.StartMonitoring(); });
    ASSERT_TRUE(DirMonitorThread);

    File("DBF\\a.vmd", "12345: PASSWORD=pw;\r\n");
    // Not dispatching: the monitor's step waits in this thread's queue. (Waiting on the change
    // handle here instead could take its signal from the monitor.)
    ASSERT_TRUE(StepHandedOver());
    auto stopped = serviceThread_.Post([this] { service_.StopMonitoring(); });
    ::Sleep(300);
    EXPECT_FALSE(stopped->load()) << "the stop did not wait for the monitor's step";
    ASSERT_TRUE(PumpMessagesUntil([&] { return stopped->load(); }, 20000));
    EXPECT_EQ(service_.ChangeFlags, 1u);
    EXPECT_TRUE(service_.DirTimer.Enabled());
    EXPECT_FALSE(DirMonitorThread);
}

// The DBF folder's parent is missing: the folder cannot be made, its notification cannot be set
// up, and the monitor ends at once; the lists of the start are built all the same.
TEST_F(FolderMonitorStopTest, ADbfFolderThatCannotBeWatchedEndsTheMonitorAtOnce) {
    service_.DBFFolder = root_ / "missing\\DBF";
    OnServiceThread([this] { service_.StartMonitoring(); });
    ASSERT_TRUE(DirMonitorThread);
    EXPECT_FALSE(service_.ChangeHandles[0]);
    EXPECT_TRUE(service_.ChangeHandles[1]);
    EXPECT_TRUE(service_.ChangeHandles[2]);
    EXPECT_TRUE(PumpMessagesUntil([] { return DirMonitorThread->Finished(); }, 5000));
    EXPECT_FALSE(Exists("missing"));
    EXPECT_EQ(Read("Devices.txt"), "Общий список пуст\r\n");
    EXPECT_EQ(Read("DispPasswords.txt"), "Dev count: 0\r\n");
}

}  // namespace
