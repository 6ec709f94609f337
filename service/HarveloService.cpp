#include <cstdio>
#include <mutex>

#include "platform/Exception.h"
#include "platform/Handle.h"
#include "platform/ManualResetEvent.h"
#include "platform/SystemErrorText.h"
#include "service/Harvelo.h"
#include "service/ServiceTexts.h"

THarvelo* Harvelo = nullptr;
platform::TThread* ActiveClientThread = nullptr;

namespace {

void WINAPI ServiceController(DWORD code) {
    Harvelo->Controller(code);
}

}  // namespace

THarvelo::THarvelo() : TService(ServiceTexts::kServiceName, ServiceTexts::kDisplayName) {
    AfterInstall = [this](TService* sender) { ServiceAfterInstall(sender); };
    AfterUninstall = [this](TService* sender) { ServiceAfterUninstall(sender); };
    OnStart = [this](TService* sender, bool& started) { ServiceStart(sender, started); };
    OnExecute = [this](TService* sender) { ServiceExecute(sender); };
    DirTimer.SetInterval(500);
    DirTimer.OnTimer = [this](platform::TTimer* sender) { DirTimerTimer(sender); };
    CheckDataTimer.SetInterval(1000);
    CheckDataTimer.OnTimer = [this](platform::TTimer* sender) { CheckDataTimerTimer(sender); };
}

THarvelo::~THarvelo() = default;

LPHANDLER_FUNCTION THarvelo::GetServiceController() {
    return &ServiceController;
}

void THarvelo::ServiceAfterInstall(TService*) {
    // The description is best effort: each call takes what the one before returned.
    {
        platform::ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        SC_LOCK databaseLock = ::LockServiceDatabase(manager.get());
        {
            platform::ServiceHandle service(::OpenServiceA(manager.get(), Name().c_str(), SERVICE_CHANGE_CONFIG));
            SERVICE_DESCRIPTIONA description{const_cast<char*>(ServiceTexts::kDescription)};
            ::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
        }
        if (databaseLock != nullptr) ::UnlockServiceDatabase(databaseLock);
    }

    LearnServiceFolder();
    platform::TIniFile ini(IniFileName());
    WriteDefaultSettings(ini);
}

void THarvelo::ServiceAfterUninstall(TService*) {
    // Settings, folders, reports and logs stay where they are.
}

// Every path built from an empty folder would lie in the root of the current drive: a start or
// an install that cannot learn the folder fails through the framework instead, writing nothing.
void THarvelo::LearnServiceFolder() {
    ServiceFolder = GetServiceFolder();
    if (ServiceFolder.empty()) throw platform::Exception(platform::SystemErrorText(ServiceFolderError));
}

void THarvelo::ServiceStart(TService*, bool&) {
    // Made before anything else: without it no client could be waited for, so a service that
    // cannot have it does not start.
    ClientDoneEvent = platform::CreateManualResetEvent();
    LearnServiceFolder();
    {
        platform::TIniFile ini(IniFileName());
        WriteDefaultSettings(ini);
        ReadSettings(ini);
    }
    // A start that fails from here on stops the monitor again before the failure leaves.
    try {
        StartMonitoring();
        CheckDataTimer.SetEnabled(true);
        WriteLogLine(ServiceTexts::kServiceStarted);
        char version[96];
        std::snprintf(version, sizeof version, ServiceTexts::kExeVersionFormat, ExeVersion[0], ExeVersion[1],
                      ExeVersion[2], ExeVersion[3]);
        WriteLogLine(version);
    } catch (...) {
        StopMonitoring();
        throw;
    }
}

ReportWrite THarvelo::WithStartProgress(const ReportWrite& write) {
    return [this, &write](const std::string& bytes) {
        ReportStartProgress();
        return write(bytes);
    };
}

void THarvelo::ServiceExecute(TService*) {
    while (!Terminated()) ServiceThread().ProcessRequests(true);
    RunStopSteps();
}

void THarvelo::RunStopSteps() {
    CheckDataTimer.SetEnabled(false);
    bool clientRuns = false;
    {
        std::lock_guard<platform::TLock> guard(StateLock);
        if (ActiveClientThread != nullptr) {
            ActiveClientThread->Terminate();
            clientRuns = true;
        }
    }
    // The main thread meanwhile runs the client's last steps and its termination handler.
    if (clientRuns) {
        while (::WaitForSingleObject(ClientDoneEvent.get(), 100) == WAIT_TIMEOUT) {
            ServiceThread().ProcessRequests(false);
            ReportStopProgress();
        }
    }
    StopMonitoring();
    WriteLogLine(ServiceTexts::kServiceStopped);
}
