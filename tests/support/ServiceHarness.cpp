#include "support/ServiceHarness.h"

#include <algorithm>

#include "platform/FileSearch.h"
#include "support/AwaitWork.h"

namespace testing_support {

namespace {

constexpr char kName[] = "Harvelo";
constexpr std::size_t kStampLength = 22;  // "[dd.mm.yyyy hh:mm:ss] "

}  // namespace

DWORD RunProgram(const std::string& commandLine, DWORD timeoutMs) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return static_cast<DWORD>(-1);
    }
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
    if (!::QueryServiceStatus(service.get(), &status)) return 0;
    return status.dwCurrentState;
}

bool WaitForState(const platform::ServiceHandle& service, DWORD state, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    bool wasElsewhere = false;
    while (::GetTickCount() - start < timeoutMs) {
        const DWORD current = CurrentState(service);
        if (current == state) return true;
        if (current == SERVICE_STOPPED && wasElsewhere) return false;
        wasElsewhere |= current != SERVICE_STOPPED && current != 0;
        ::Sleep(50);
    }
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
    std::sort(names.begin(), names.end());
    std::vector<std::string> texts;
    for (const auto& name : names) {
        for (const auto& line : SplitCrLfLines(ReadFileBytes(serviceFolder + "\\Logs\\" + name))) {
            texts.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : "<torn>" + line);
        }
    }
    return texts;
}

InstalledService::InstalledService() : folder(root / "Velmora Svc") {
    ::CreateDirectoryA(folder.c_str(), nullptr);
    exe = folder + "\\Harvelo.exe";
    ::CopyFileA((ProgramFolder() + "\\Harvelo.exe").c_str(), exe.c_str(), FALSE);
}

InstalledService::~InstalledService() {
    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    if (service) {
        SERVICE_STATUS status;
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        WaitForState(service, SERVICE_STOPPED);
        ::DeleteService(service.get());
    }
}

DWORD InstalledService::Install() {
    return RunProgram("\"" + exe + "\" /install /silent");
}

DWORD InstalledService::Uninstall() {
    return RunProgram("\"" + exe + "\" -UNINSTALL -Silent");
}

bool InstalledService::Start() {
    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    return service && ::StartServiceA(service.get(), 0, nullptr) && WaitForState(service, SERVICE_RUNNING);
}

bool InstalledService::Stop() {
    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    SERVICE_STATUS status{};
    return service && ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) &&
           WaitForState(service, SERVICE_STOPPED);
}

DWORD InstalledService::State() const {
    const platform::ServiceHandle manager = OpenManager();
    return CurrentState(OpenHarvelo(manager));
}

::testing::AssertionResult InstalledService::WhileRunning(const std::function<bool()>& done, DWORD timeoutMs) const {
    const platform::ServiceHandle manager = OpenManager();
    const platform::ServiceHandle service = OpenHarvelo(manager);
    ::testing::AssertionResult result = PollUntil(
        done, [&] { return CurrentState(service) == SERVICE_STOPPED; }, timeoutMs, 50, "the service");
    if (!result) {
        result << "; its log:";
        for (const std::string& line : LogTexts(folder)) result << "\n  " << line;
    }
    return result;
}

}  // namespace testing_support
