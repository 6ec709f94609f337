/*
 * Runs the service program. Run picks install, uninstall or dispatch from the command-line
 * switches. Dispatch publishes the service in a global, starts a thread that hands the service
 * table to the service control manager, and keeps the main thread processing its messages until
 * that thread returns. The control manager then calls ServiceMainCallback, which attaches the
 * calling thread as the service thread, registers the control handler and runs the service body
 * with a sink that reports status through the returned handle. Install and uninstall show their
 * failures as messages and call the service's after-install or after-uninstall event.
 */
#include "platform/ServiceApplication.h"

#include <windows.h>

#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "platform/MainThread.h"
#include "platform/MessageDisplay.h"
#include "platform/ServiceSwitches.h"
#include "platform/SystemErrorText.h"

namespace platform {

namespace {

// The service control manager's callbacks carry no context.
TService* g_runningService = nullptr;

// The service comes from the global that RunDispatcher set before starting the dispatcher thread.
// Attaching before the handler is registered means the message queue already exists when the first
// control code is queued to this thread.
void WINAPI ServiceMainCallback(DWORD, LPSTR*) {
    TService* service = g_runningService;
    service->AttachServiceThread();
    SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerA(service->Name().c_str(), service->GetServiceController());
    // Without a status handle nothing can be reported, so the error goes to the event log and the
    // service body never runs.
    if (handle == nullptr) {
        service->LogMessage(SystemErrorText(::GetLastError()));
        return;
    }
    ScmStatusSink sink(handle);
    service->RunServiceThread(sink);
}

DWORD WINAPI DispatcherProc(void*) {
    TService* service = g_runningService;
    std::string name = service->Name();
    // The copy of the name gives the entry its non-const char pointer and outlives the blocking
    // call below. The table ends with an all-null entry.
    SERVICE_TABLE_ENTRYA table[] = {{&name[0], &ServiceMainCallback}, {nullptr, nullptr}};
    // The call returns only once the dispatcher is done; its failure, for example when the program
    // was not started by the control manager, goes to the event log.
    if (!::StartServiceCtrlDispatcherA(table)) service->LogMessage(SystemErrorText(::GetLastError()));
    return 0;
}

}  // namespace

// The service is freed first, then the global that CreateForm bound is set to null, so the global
// never points at a freed service.
TServiceApplication::~TServiceApplication() {
    service_.reset();
    if (clearGlobal_) clearGlobal_();
}

void TServiceApplication::Initialize() {
    MainThread::Initialize();
    // Once a service exists, exceptions that reach the application handler go to the event log;
    // before that they are dropped.
    SetApplicationExceptionHandler([this](const std::string& message) {
        if (service_) service_->LogMessage(message);
    });
}

void TServiceApplication::Run() {
    if (!service_) return;
    SetApplicationTitle(service_->Name());
    // Install is checked before uninstall, so when both switches are given, only install happens.
    const ServiceSwitches switches = ParseServiceSwitches(SplitCommandLineArguments(::GetCommandLineA()));
    if (switches.Install) {
        Install(switches.Silent);
    } else if (switches.Uninstall) {
        Uninstall(switches.Silent);
    } else {
        RunDispatcher();
    }
}

void TServiceApplication::Install(bool silent) {
    ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        ShowErrorMessage(SystemErrorText(::GetLastError()));
        return;
    }
    // Quoted, so that a path with blanks cannot be taken for a shorter program and arguments.
    const std::string binaryPath = "\"" + ModuleFileName() + "\"";
    ServiceHandle service(::CreateServiceA(manager.get(), service_->Name().c_str(), service_->DisplayName().c_str(),
                                           SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                           SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
    if (!service) {
        ShowErrorMessage("Service \"" + service_->DisplayName() + "\" was not installed: " +
                         SystemErrorText(::GetLastError()));
        return;
    }
    // If the after-install event throws, the service just created is deleted again, and the
    // message carries the exception's text.
    try {
        if (service_->AfterInstall) service_->AfterInstall(service_.get());
    } catch (...) {
        const std::string text = CurrentExceptionText();
        ::DeleteService(service.get());
        ShowErrorMessage("Service \"" + service_->DisplayName() + "\" was not installed: " + text);
        return;
    }
    if (!silent) ShowInformation("Service installed");
}

void TServiceApplication::Uninstall(bool silent) {
    ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ServiceHandle service;
    if (manager) service.reset(::OpenServiceA(manager.get(), service_->Name().c_str(), SERVICE_ALL_ACCESS));
    // The error text covers whichever step failed: opening the manager, opening the service or
    // deleting it.
    if (!service || !::DeleteService(service.get())) {
        ShowErrorMessage("Service \"" + service_->DisplayName() + "\" was not removed: " +
                         SystemErrorText(::GetLastError()));
        return;
    }
    // The service is already deleted when AfterUninstall runs; a throw from it only shows its text
    // and skips the success notice.
    try {
        if (service_->AfterUninstall) service_->AfterUninstall(service_.get());
    } catch (...) {
        ShowErrorMessage(CurrentExceptionText());
        return;
    }
    if (!silent) ShowInformation("Service removed");
}

void TServiceApplication::RunDispatcher() {
    // Set before the thread starts, because the control manager's callbacks carry no context and
    // read the service from here.
    g_runningService = service_.get();
    KernelHandle dispatcher(::CreateThread(nullptr, 0, &DispatcherProc, nullptr, 0, nullptr));
    if (!dispatcher) throw EThread("Thread creation error: " + SystemErrorText(::GetLastError()));
    HANDLE waitFor = dispatcher.get();
    for (;;) {
        // Wakes when the dispatcher thread ends or a message arrives for the main thread.
        // WAIT_FAILED also ends the loop, so a failed wait cannot spin.
        const DWORD woke = ::MsgWaitForMultipleObjects(1, &waitFor, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        MainThread::ProcessMessages();
    }
    MainThread::EndLoop();
    g_runningService = nullptr;
}

}  // namespace platform
