#pragma once

#include <functional>
#include <string>

#include "ServiceFolderFixture.h"
#include "StandInServiceThread.h"
#include "service/DirMonitor.h"
#include "support/AwaitWork.h"
#include "support/TestSupport.h"

// The folder monitor of a service object in this process, started and stopped on a thread of
// the test that stands in for the service thread; this thread is the main thread.
class InProcessMonitorFixture : public ServiceFolderFixture {
protected:
    InProcessMonitorFixture() { Harvelo = &service_; }

    ~InProcessMonitorFixture() override {
        if (DirMonitorThread) OnServiceThread([this] { service_.StopMonitoring(); });
        service_.DirTimer.SetEnabled(false);
        Harvelo = nullptr;
    }

    // Runs the step on the stand-in service thread while this thread dispatches its messages.
    void OnServiceThread(std::function<void()> step) {
        auto done = serviceThread_.Post(std::move(step));
        ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return done->load(); }, 20000));
    }

    // Dispatches messages until done() holds; fails at once when the monitor has ended.
    static ::testing::AssertionResult WhileMonitoring(const std::function<bool()>& done, DWORD timeoutMs) {
        return testing_support::PumpMessagesUntil(
            done, [] { return !DirMonitorThread || DirMonitorThread->Finished(); }, timeoutMs, "the folder monitor");
    }

    // Rebuilds of the server list, by their log lines.
    int Rebuilds() {
        int count = 0;
        for (const auto& line : Log()) count += line == "Обновление списка серверов завершено" ? 1 : 0;
        return count;
    }

    StandInServiceThread serviceThread_;
};
