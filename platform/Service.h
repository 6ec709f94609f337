#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/Lock.h"
#include "platform/ServiceStatus.h"

namespace platform {

class TService;

// The thread that runs a service's start, its request loop and its stop.
class TServiceThread {
public:
    explicit TServiceThread(TService& service) : service_(service) {}

    // Carries out the queued control codes and dispatches every other message of this thread
    // (timer ticks among them). Waiting: until the service is told to terminate. Not waiting:
    // only what is queued already.
    void ProcessRequests(bool waitForMessage);

private:
    TService& service_;
};

// A service of the program: its name, its status and its control codes. The control handler
// that the service control manager calls only queues the code to the service thread.
class TService {
public:
    TService(std::string name, std::string displayName);
    virtual ~TService() = default;

    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    const std::string& Name() const noexcept { return name_; }
    const std::string& DisplayName() const noexcept { return displayName_; }

    // The plain function the service control manager calls with each control code.
    virtual LPHANDLER_FUNCTION GetServiceController() = 0;

    // From the control handler, on any thread: queue the code to the service thread.
    void Controller(DWORD code);

    // The service thread has been told to terminate: the service is stopping.
    bool Terminated() const noexcept { return terminated_.load(); }
    TServiceThread& ServiceThread() noexcept { return thread_; }

    // While stopping: report stop pending again with the next checkpoint.
    void ReportStopProgress();
    // While starting: report start pending again with the next checkpoint, at most once every
    // kStartProgressIntervalMs, so that the long steps of a start may call it as often as they
    // like. Does nothing in any other state.
    void ReportStartProgress();

    // Writes to the Windows event log under the service's name.
    void LogMessage(const std::string& message, WORD type = EVENTLOG_ERROR_TYPE);

    // Makes the calling thread the service thread: its message queue exists from here on.
    void AttachServiceThread();
    // The service thread's body, on the attached thread: start, request loop, stopped.
    void RunServiceThread(ServiceStatusSink& sink);

    // Events, as the service module binds them.
    std::function<void(TService* sender, bool& started)> OnStart;
    std::function<void(TService* sender)> OnExecute;
    std::function<void(TService* sender)> AfterInstall;
    std::function<void(TService* sender)> AfterUninstall;

    static constexpr DWORD kWaitHint = 5000;
    static constexpr DWORD kStartProgressIntervalMs = 100;

private:
    friend class TServiceThread;

    void HandleControlCode(DWORD code);
    void Pause();
    void ReportStatus(DWORD state);
    void ReportStatusLocked(DWORD state);

    std::string name_;
    std::string displayName_;
    TServiceThread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<DWORD> threadId_{0};

    TLock statusLock_;
    ServiceStatusSink* sink_ = nullptr;
    SERVICE_STATUS status_{};
    DWORD lastReportTicks_ = 0;
};

// The private thread message that carries a control code to the service thread.
constexpr UINT CM_SERVICE_CONTROL_CODE = WM_APP + 0x100;

}  // namespace platform
