/*
 * Installs, starts, stops and removes the built service program through the service control
 * manager, and reads its logs back for failure messages. InstalledService copies the program into
 * a fresh folder whose name has a blank. Install first waits until no registration of the service
 * name remains, and the destructor stops, deletes and waits for that again, so one test never
 * meets the registration of the one before. State waits poll the status every 50 ms, and
 * WhileRunning attaches the log lines to a failure.
 */
#include "support/ServiceHarness.h"

#include <algorithm>

#include "platform/FileSearch.h"
#include "support/AwaitWork.h"

namespace testing_support {

namespace {

constexpr char kName[] = "Harvelo";
// A line shorter than this cannot carry a whole stamp and is marked torn in LogTexts.
constexpr std::size_t kStampLength = 22;  // "[dd.mm.yyyy hh:mm:ss] "
constexpr DWORD kRemovalLimitMs = 30000;

// A deleted service stays registered until every handle to it is closed, its process's too, which
// may end well after the service reported stopped; an install meanwhile is refused. True once
// no service of the name is registered.
bool WaitUntilUnregistered(DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        {
            const platform::ServiceHandle manager = OpenManager();
            const platform::ServiceHandle service(::OpenServiceA(manager.get(), kName, SERVICE_QUERY_STATUS));
            // Only this error counts as gone; an open that succeeds or fails otherwise keeps the
            // loop waiting.
            if (!service && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return true;
        }
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(50);
    }
}

}  // namespace

DWORD RunProgram(const std::string& commandLine, DWORD timeoutMs) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    // CreateProcessA may write into the command line, so it gets a writable copy.
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << commandLine << ": error " << ::GetLastError();
        return static_cast<DWORD>(-1);
    }
    // Wrapping both handles closes them on every return, the time-out included.
    platform::KernelHandle processHandle(process.hProcess);
    platform::KernelHandle threadHandle(process.hThread);
    if (::WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        return static_cast<DWORD>(-2);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    return code;
}

platform::ServiceHandle OpenManager() {
    return platform::ServiceHandle(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

platform::ServiceHandle OpenHarvelo(const platform::ServiceHandle& manager) {
    return platform::ServiceHandle(::OpenServiceA(manager.get(), kName, SERVICE_ALL_ACCESS));
}

DWORD CurrentState(const platform::ServiceHandle& service) {
    SERVICE_STATUS status{};
    // 0 is no service state, so it marks a status that cannot be read.
    if (!::QueryServiceStatus(service.get(), &status)) return 0;
    return status.dwCurrentState;
}

bool WaitForState(const platform::ServiceHandle& service, DWORD state, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    bool wasElsewhere = false;
    // Awaiting running, a service that goes start pending and then stopped ends the wait at once
    // with false; stopped or 0 seen before any other state does not count, since the service may
    // not have begun yet.
    while (::GetTickCount() - start < timeoutMs) {
        const DWORD current = CurrentState(service);
        if (current == state) return true;
        if (current == SERVICE_STOPPED && wasElsewhere) return false;
        wasElsewhere |= current != SERVICE_STOPPED && current != 0;
        ::Sleep(50);
    }
    // One last look after the time-out, so a state reached during the final sleep still counts.
    return CurrentState(service) == state;
}

std::vector<std::string> LogTexts(const std::string& serviceFolder) {
    std::vector<std::string> names;
    platform::FileSearch search;
    platform::TSearchRec found;
    for (bool more = search.FindFirst(serviceFolder + "\\Logs\\RecieveData_*.log", 0x1EF, found); more;
         more = search.FindNext(found)) {
        names.push_back(found.Name);
    }
    // The search promises no order; sorting the names makes the lines come day file by day file.
    std::sort(names.begin(), names.end());
    std::vector<std::string> texts;
    for (const auto& name : names) {
        for (const auto& line : SplitCrLfLines(ReadFileBytes(serviceFolder + "\\Logs\\" + name))) {
            // A line shorter than the stamp is kept whole behind a mark: a 10-byte line gives
            // <torn> followed by those 10 bytes.
            texts.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : "<torn>" + line);
        }
    }
    return texts;
}

// Failures here are recorded without throwing, so the test goes on and fails with the reason.
InstalledService::InstalledService() : folder(root / "Velmora Svc") {
    if (!::CreateDirectoryA(folder.c_str(), nullptr)) {
        ADD_FAILURE() << "cannot create " << folder << ": error " << ::GetLastError();
    }
    exe = folder + "\\Harvelo.exe";
    if (!::CopyFileA((ProgramFolder() + "\\Harvelo.exe").c_str(), exe.c_str(), FALSE)) {
        ADD_FAILURE() << "cannot copy Harvelo.exe to " << folder << ": error " << ::GetLastError();
    }
}

InstalledService::~InstalledService() {
    {
        platform::ServiceHandle manager = OpenManager();
        platform::ServiceHandle service = OpenHarvelo(manager);
        // Nothing registered: nothing to stop, and no wait for unregistration either.
        if (!service) return;
        SERVICE_STATUS status;
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        // Stop and delete results are not checked; WaitForState returns at once when the service
        // is already stopped.
        WaitForState(service, SERVICE_STOPPED);
        ::DeleteService(service.get());
    }
    // The next test's install must not meet this registration, whose program goes with the folder.
    if (!WaitUntilUnregistered(kRemovalLimitMs)) {
        ADD_FAILURE() << "the service is still registered " << kRemovalLimitMs << " ms after its removal";
    }
}

DWORD InstalledService::Install() {
    // A leftover registration makes the install report ERROR_SERVICE_EXISTS without running the
    // program.
    if (!WaitUntilUnregistered(kRemovalLimitMs)) return ERROR_SERVICE_EXISTS;
    return RunProgram("\"" + exe + "\" /install /silent");
}

DWORD InstalledService::Uninstall() {
    return RunProgram("\"" + exe + "\" -UNINSTALL -Silent");
}

namespace {

::testing::AssertionResult StatusSeen(const platform::ServiceHandle& service, const char* awaited) {
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service.get(), &status)) {
        return ::testing::AssertionFailure() << "not " << awaited << ", and its status cannot be asked: error "
                                             << ::GetLastError();
    }
    // Reached only after a failed wait; reports the state and both exit codes for the failure
    // message.
    return ::testing::AssertionFailure() << "not " << awaited << ": state " << status.dwCurrentState
                                         << ", exit code " << status.dwWin32ExitCode << ", its own exit code "
                                         << status.dwServiceSpecificExitCode;
}

}  // namespace

::testing::AssertionResult InstalledService::Start() {
    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    if (!service) return ::testing::AssertionFailure() << "cannot open the service: error " << ::GetLastError();
    if (!::StartServiceA(service.get(), 0, nullptr)) {
        return ::testing::AssertionFailure() << "StartService failed: error " << ::GetLastError();
    }
    if (!WaitForState(service, SERVICE_RUNNING)) return StatusSeen(service, "running");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult InstalledService::Stop() {
    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    if (!service) return ::testing::AssertionFailure() << "cannot open the service: error " << ::GetLastError();
    SERVICE_STATUS status{};
    if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        return ::testing::AssertionFailure() << "ControlService(stop) failed: error " << ::GetLastError();
    }
    if (!WaitForState(service, SERVICE_STOPPED)) return StatusSeen(service, "stopped");
    return ::testing::AssertionSuccess();
}

DWORD InstalledService::State() const {
    const platform::ServiceHandle manager = OpenManager();
    // CurrentState yields 0 when the service cannot be opened, as the status query on the empty
    // handle fails.
    return CurrentState(OpenHarvelo(manager));
}

::testing::AssertionResult InstalledService::WhileRunning(const std::function<bool()>& done, DWORD timeoutMs) const {
    const platform::ServiceHandle manager = OpenManager();
    const platform::ServiceHandle service = OpenHarvelo(manager);
    ::testing::AssertionResult result = PollUntil(
        done, [&] { return CurrentState(service) == SERVICE_STOPPED; }, timeoutMs, 50, "the service");
    // A failed result gets every log line appended, stamps removed, in day file order.
    if (!result) {
        result << "; its log:";
        for (const std::string& line : LogTexts(folder)) result << "\n  " << line;
    }
    return result;
}

}  // namespace testing_support
