#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/Lock.h"
#include "platform/ManualResetEvent.h"
#include "platform/SystemErrorText.h"
#include "service/Harvelo.h"
#include "support/ServiceThreadRunner.h"

// Without the client's done-event no client could be waited for: a creation that fails, as the
// system's can when it runs out of resources, fails the start before anything else has run.
namespace {

TEST(ClientDoneEventTest, ACreationThatFailsFailsTheStartBeforeAnythingRuns) {
    THarvelo service;
    // What leaves the start is what the framework writes after "Service failed on start: ".
    std::string startFailure;
    const auto start = service.OnStart;
    service.OnStart = [&](platform::TService* sender, bool& started) {
        try {
            start(sender, started);
        } catch (...) {
            startFailure = platform::CurrentExceptionText();
            throw;
        }
    };
    bool executed = false;
    service.OnExecute = [&](platform::TService*) { executed = true; };

    testing_support::ServiceStates states;
    {
        const platform::ScopedCreateEventCall failing([](LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR) -> HANDLE {
            ::SetLastError(ERROR_NO_SYSTEM_RESOURCES);
            return nullptr;
        });
        std::thread serviceThread([&] {
            service.AttachServiceThread();
            service.RunServiceThread(states);
        });
        serviceThread.join();
    }

    EXPECT_EQ(states.States(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_STOPPED}));
    EXPECT_FALSE(executed);
    EXPECT_EQ(startFailure, "Event creation error: " + platform::SystemErrorText(ERROR_NO_SYSTEM_RESOURCES));
    EXPECT_FALSE(service.ClientDoneEvent);
    EXPECT_TRUE(service.ServiceFolder.empty()) << "not even the service folder is looked up";
    EXPECT_FALSE(service.CheckDataTimer.Enabled());
}

}  // namespace
