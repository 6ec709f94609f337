/*
 * TService runs a Windows service on its own service thread. RunServiceThread reports start
 * pending, calls OnStart and reports running. It then runs OnExecute, or pumps the thread's
 * message queue until terminated. Controller receives control codes on another thread and posts
 * them as CM_SERVICE_CONTROL_CODE to the service thread recorded by AttachServiceThread; they are
 * handled in ProcessRequests and Pause. Status changes go through ReportStatusLocked under
 * statusLock_. That lock also guards sink_, the receiver of reports, which is set only while
 * RunServiceThread runs.
 */
#include "platform/Service.h"

#include <mutex>

#include "platform/Exception.h"
#include "platform/Handle.h"

namespace platform {

TService::TService(std::string name, std::string displayName)
    : name_(std::move(name)), displayName_(std::move(displayName)), thread_(*this) {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_STOPPED;
}

// Posting instead of handling here keeps service work on the service thread. Before
// AttachServiceThread the id is 0 and the post reaches no thread.
void TService::Controller(DWORD code) {
    ::PostThreadMessageA(threadId_.load(), CM_SERVICE_CONTROL_CODE, code, 0);
}

// Must run on the service thread before control codes arrive. PostThreadMessage fails for a thread
// without a message queue, and the peek creates the queue before the id is published.
void TService::AttachServiceThread() {
    MSG message;
    ::PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
    threadId_.store(::GetCurrentThreadId());
}

void TService::RunServiceThread(ServiceStatusSink& sink) {
    {
        std::lock_guard<TLock> guard(statusLock_);
        sink_ = &sink;
    }
    ReportStatus(SERVICE_START_PENDING);
    try {
        bool started = true;
        // OnStart may set started to false to stop without running.
        if (OnStart) OnStart(this, started);
        if (started) {
            try {
                ReportStatus(SERVICE_RUNNING);
                if (OnExecute) {
                    OnExecute(this);
                } else {
                    // Without OnExecute the thread only pumps messages and handles control codes
                    // until a stop or shutdown sets terminated.
                    thread_.ProcessRequests(true);
                }
                // Handles the messages still queued, without waiting, so codes posted during
                // OnExecute are not left unhandled.
                thread_.ProcessRequests(false);
            } catch (...) {
                LogMessage("Service failed on execute: " + CurrentExceptionText());
            }
        }
    } catch (...) {
        LogMessage("Service failed on start: " + CurrentExceptionText());
    }
    // Also reached after failures, because both catch blocks log instead of rethrowing.
    ReportStatus(SERVICE_STOPPED);
    std::lock_guard<TLock> guard(statusLock_);
    // Once this runs, later reports, such as an interrogate answer, reach no sink.
    sink_ = nullptr;
}

void TService::HandleControlCode(DWORD code) {
    switch (code) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // Set before the report, so ProcessRequests(true) leaves at its next check.
            terminated_.store(true);
            ReportStatus(SERVICE_STOP_PENDING);
            break;
        case SERVICE_CONTROL_PAUSE:
            // Pause blocks here, inside the calling loop, until continue, stop or shutdown
            // arrives.
            Pause();
            break;
        case SERVICE_CONTROL_CONTINUE:
            ReportStatus(SERVICE_RUNNING);
            break;
        case SERVICE_CONTROL_INTERROGATE: {
            std::lock_guard<TLock> guard(statusLock_);
            if (sink_ != nullptr) sink_->Report(status_);
            break;
        }
        default:
            break;
    }
}

// Paused, the service thread runs nothing of the service: it takes only control codes off its
// queue (timer ticks stay queued) until continue, stop or shutdown comes.
void TService::Pause() {
    ReportStatus(SERVICE_PAUSED);
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageA(&message, nullptr, CM_SERVICE_CONTROL_CODE, CM_SERVICE_CONTROL_CODE);
        // GetMessageA returns 0 for WM_QUIT and -1 for an error; either one ends the pause.
        if (got <= 0) return;
        const DWORD code = static_cast<DWORD>(message.wParam);
        // A repeated pause is skipped so that Pause is never entered again from inside itself.
        if (code == SERVICE_CONTROL_PAUSE) continue;
        HandleControlCode(code);
        if (code == SERVICE_CONTROL_CONTINUE || code == SERVICE_CONTROL_STOP || code == SERVICE_CONTROL_SHUTDOWN) {
            return;
        }
    }
}

void TService::ReportStatus(DWORD state) {
    std::lock_guard<TLock> guard(statusLock_);
    ReportStatusLocked(state);
}

void TService::ReportStatusLocked(DWORD state) {
    const bool pending =
        state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_PAUSE_PENDING ||
        state == SERVICE_CONTINUE_PENDING;
    // The checkpoint counts repeated reports of the same pending state: start pending reported
    // three times gives 1, 2, 3. A change of state resets it, and non-pending states report 0.
    status_.dwCheckPoint = pending && status_.dwCurrentState == state ? status_.dwCheckPoint + 1 : 0;
    if (pending && status_.dwCheckPoint == 0) status_.dwCheckPoint = 1;
    status_.dwCurrentState = state;
    status_.dwWaitHint = pending ? kWaitHint : 0;
    // No controls are offered in pending or stopped states.
    status_.dwControlsAccepted = state == SERVICE_RUNNING || state == SERVICE_PAUSED
                                     ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN
                                     : 0;
    status_.dwWin32ExitCode = NO_ERROR;
    // ReportStartProgress measures its interval from this time.
    lastReportTicks_ = ::GetTickCount();
    if (sink_ != nullptr) sink_->Report(status_);
}

void TService::ReportStopProgress() {
    ReportStatus(SERVICE_STOP_PENDING);
}

void TService::ReportStartProgress() {
    std::lock_guard<TLock> guard(statusLock_);
    // Does nothing once the service has left start pending or has no sink.
    if (sink_ == nullptr || status_.dwCurrentState != SERVICE_START_PENDING) return;
    // DWORD subtraction keeps the interval correct across the tick count's wraparound.
    if (::GetTickCount() - lastReportTicks_ < kStartProgressIntervalMs) return;
    ReportStatusLocked(SERVICE_START_PENDING);
}

void TService::LogMessage(const std::string& message, WORD type) {
    // The event source is registered and released for every message. If registration fails, the
    // message is dropped.
    EventSourceHandle source(::RegisterEventSourceA(nullptr, name_.c_str()));
    if (!source) return;
    const char* strings[] = {message.c_str()};
    ::ReportEventA(source.get(), type, 0, 0, nullptr, 1, 0, strings, nullptr);
}

void TServiceThread::ProcessRequests(bool waitForMessage) {
    for (;;) {
        // Terminated is checked before each wait, so a stop handled in the previous pass ends the
        // loop.
        if (waitForMessage && service_.Terminated()) break;
        MSG message;
        BOOL got;
        if (waitForMessage) {
            // GetMessageA returns -1 on an error; comparing with 0 turns that and WM_QUIT into the
            // end of the loop.
            got = ::GetMessageA(&message, nullptr, 0, 0) > 0;
        } else {
            got = ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        }
        if (!got) break;
        // Only thread messages with no window are taken as control codes; window messages are
        // dispatched to their windows.
        if (message.hwnd == nullptr && message.message == CM_SERVICE_CONTROL_CODE) {
            service_.HandleControlCode(static_cast<DWORD>(message.wParam));
        } else {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
}

}  // namespace platform
