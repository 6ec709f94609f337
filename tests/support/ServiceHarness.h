#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Handle.h"
#include "support/TestSupport.h"

// Drives the built Harvelo.exe through Wine's service control manager, as an administrator would.
namespace testing_support {

// Runs a program and waits for its end; its exit code, or -1 when it cannot start, -2 on time-out.
DWORD RunProgram(const std::string& commandLine, DWORD timeoutMs = 60000);

platform::ServiceHandle OpenManager();
platform::ServiceHandle OpenHarvelo(const platform::ServiceHandle& manager);
DWORD CurrentState(const platform::ServiceHandle& service);
// Waits until the service is in the state; false at once when it has stopped, having been in
// another state first, while a state other than stopped is awaited.
bool WaitForState(const platform::ServiceHandle& service, DWORD state, DWORD timeoutMs = 20000);

// Every log line of a service folder, the day files taken in date order, without the stamps.
std::vector<std::string> LogTexts(const std::string& serviceFolder);

// A service folder with a blank in its name, holding a copy of the built Harvelo.exe. The
// service is stopped and removed again at the end, whatever the test left.
class InstalledService {
public:
    InstalledService();
    ~InstalledService();
    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

    // "/install /silent", once an earlier registration has gone (else ERROR_SERVICE_EXISTS).
    DWORD Install();
    DWORD Uninstall();  // "-UNINSTALL -Silent"
    // Each waits until the service is running or has stopped; a failure says what was seen.
    ::testing::AssertionResult Start();
    ::testing::AssertionResult Stop();
    DWORD State() const;  // 0 when it cannot be asked
    // Looks at done() until it holds; fails at once, with the log, once the service has stopped.
    ::testing::AssertionResult WhileRunning(const std::function<bool()>& done, DWORD timeoutMs) const;

    TempFolder root;
    std::string folder;  // the service folder
    std::string exe;
};

}  // namespace testing_support
