#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "InProcessMonitorFixture.h"
#include "platform/Timer.h"
#include "service/DirMonitor.h"

// The monitor in this process when DirTimer cannot be started ("Not enough timers available"):
// that change is not acted on then, and the monitor follows the next one, which rebuilds the
// list with both. A thread of the test stands in for the service thread; the test's own thread
// is the main thread.
namespace {

using testing_support::PumpMessagesUntil;

UINT_PTR WINAPI NoTimerLeft(HWND, UINT_PTR, UINT, TIMERPROC) {
    return 0;
}

class FolderMonitorTimerTest : public InProcessMonitorFixture {
protected:
    // Before the fixture stops the monitor, which may need a timer.
    ~FolderMonitorTimerTest() override { platform::SetTimerCall = ::SetTimer; }
};

TEST_F(FolderMonitorTimerTest, AChangeThatFindsNoTimerCostsThatChangeAndNotTheMonitor) {
    OnServiceThread([this] { service_.StartMonitoring(); });
    ASSERT_EQ(Rebuilds(), 1);

    platform::SetTimerCall = &NoTimerLeft;
    File("DBF\\first.vmd", "12345: PASSWORD=pw;\r\n");
    ASSERT_TRUE(WhileMonitoring([this] { return (service_.ChangeFlags & 1) != 0; }, 10000));
    EXPECT_FALSE(PumpMessagesUntil([] { return DirMonitorThread->Finished(); }, 1500)) << "the monitor ended";
    EXPECT_FALSE(service_.DirTimer.Enabled());
    EXPECT_EQ(Rebuilds(), 1);

    platform::SetTimerCall = ::SetTimer;
    File("DBF\\second.vmd", "22222: PASSWORD=pw;\r\n");
    ASSERT_TRUE(WhileMonitoring([this] { return Rebuilds() == 2; }, 10000)) << "the next change was not followed";
    const std::string report = Read("Devices.txt");
    EXPECT_NE(report.find("\t0012345\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\t0022222\r\n"), std::string::npos) << report;
}

}  // namespace
