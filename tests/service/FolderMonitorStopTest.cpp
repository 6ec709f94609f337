#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "InProcessMonitorFixture.h"
#include "platform/Handle.h"
#include "support/HandedOverSteps.h"
#include "service/DirMonitor.h"

// The monitor's start and stop in this process. A thread of the test stands in for the service
// thread; the test's own thread is the main thread and keeps running the monitor's steps.
namespace {

using testing_support::PumpMessagesUntil;

class FolderMonitorStopTest : public InProcessMonitorFixture {
protected:
    // A step has been posted to this thread and waits there; nothing else posts to it here.
    static bool StepHandedOver() { return testing_support::StepHandedOver(10000); }
};

TEST_F(FolderMonitorStopTest, AfterTheStopNoStepRunsAndTheNotificationsAreClosed) {
    OnServiceThread([this] { service_.StartMonitoring(); });
    ASSERT_TRUE(DirMonitorThread);
    for (const auto& handle : service_.ChangeHandles) ASSERT_TRUE(handle);
    ASSERT_EQ(Rebuilds(), 1);
    File("DBF\\a.vmd", "12345: PASSWORD=pw;\r\n");
    ASSERT_TRUE(WhileMonitoring([this] { return Rebuilds() == 2; }, 10000)) << "the monitor did not follow";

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
    // The monitor cannot end before its step has run here, so it lives on until then.
    TDirMonitor* const monitor = DirMonitorThread.get();
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), monitor->Handle(), ::GetCurrentProcess(), &duplicate,
                                  SYNCHRONIZE, FALSE, 0));
    const platform::KernelHandle monitorThread(duplicate);
    std::atomic<bool> monitorEndedFirst{false};
    auto stopped = serviceThread_.Post([&] {
        service_.StopMonitoring();
        monitorEndedFirst = ::WaitForSingleObject(monitorThread.get(), 0) == WAIT_OBJECT_0;
    });
    // The stop has told the monitor to end.
    ASSERT_TRUE(testing_support::PollUntil(
        [&] { return ::WaitForSingleObject(monitor->StopEvent(), 0) == WAIT_OBJECT_0; }, 20000, 1));
    EXPECT_FALSE(stopped->load()) << "the stop did not wait for the monitor's step";
    ASSERT_TRUE(PumpMessagesUntil([&] { return stopped->load(); }, 20000));
    EXPECT_TRUE(monitorEndedFirst.load()) << "the stop returned before the monitor had ended";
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
