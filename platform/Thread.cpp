/*
 * A TThread is created suspended and resumed by Start. Its ThreadProc calls Run, which runs
 * Execute, keeps any exception, marks the thread finished, runs OnTerminate on the main thread and
 * deletes the object when FreeOnTerminate is set. The destructor lets a never-started thread
 * return at once or flags a running one to terminate, then waits for it.
 */
#include "platform/Thread.h"

#include <string>

#include "platform/Exception.h"
#include "platform/MainThread.h"

namespace platform {

namespace {

// Any value outside the listed cases falls back to normal priority.
int ToWin32Priority(TThreadPriority priority) {
    switch (priority) {
        case TThreadPriority::tpIdle: return THREAD_PRIORITY_IDLE;
        case TThreadPriority::tpLowest: return THREAD_PRIORITY_LOWEST;
        case TThreadPriority::tpLower: return THREAD_PRIORITY_BELOW_NORMAL;
        case TThreadPriority::tpNormal: return THREAD_PRIORITY_NORMAL;
        case TThreadPriority::tpHigher: return THREAD_PRIORITY_ABOVE_NORMAL;
        case TThreadPriority::tpHighest: return THREAD_PRIORITY_HIGHEST;
        case TThreadPriority::tpTimeCritical: return THREAD_PRIORITY_TIME_CRITICAL;
    }
    return THREAD_PRIORITY_NORMAL;
}

}  // namespace

TThread::TThread() {
    handle_.reset(::CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &threadId_));
    if (!handle_) {
        throw EThread("Thread creation error: " + std::to_string(::GetLastError()));
    }
}

TThread::~TThread() {
    // Self-deletion from Run happens on the thread itself, where waiting for its own handle would
    // never return.
    if (threadId_ == ::GetCurrentThreadId()) return;  // freeing itself after OnTerminate
    if (!started_) {
        // Never started: let the body return without running Execute.
        skipExecute_.store(true);
        ::ResumeThread(handle_.get());
    } else {
        // This only sets the flag; the wait below ends only when Execute checks Terminated and
        // returns.
        Terminate();
    }
    ::WaitForSingleObject(handle_.get(), INFINITE);
}

void TThread::Start() {
    // A second Start does nothing, so the thread is resumed at most once.
    if (started_) return;
    started_ = true;
    ::ResumeThread(handle_.get());
}

void TThread::SetPriority(TThreadPriority priority) {
    ::SetThreadPriority(handle_.get(), ToWin32Priority(priority));
}

void TThread::WaitFor() {
    ::WaitForSingleObject(handle_.get(), INFINITE);
}

void TThread::Synchronize(const std::function<void()>& step) {
    MainThread::Synchronize(step);
}

DWORD WINAPI TThread::ThreadProc(void* parameter) {
    static_cast<TThread*>(parameter)->Run();
    return 0;
}

void TThread::Run() {
    if (skipExecute_.load()) return;
    try {
        Execute();
    } catch (...) {
        // The exception is kept for FatalException instead of ending the process.
        fatalException_ = std::current_exception();
    }
    finished_.store(true);
    if (OnTerminate) {
        try {
            // Synchronize waits until the handler has run on the main thread, so the delete below
            // comes after it.
            MainThread::Synchronize([this] { OnTerminate(this); });
        } catch (...) {
            // A failing termination handler must not take the process down with this thread.
        }
    }
    // After this nothing of the object may be touched; the destructor sees its own thread id and
    // skips the wait.
    if (freeOnTerminate_) delete this;
}

}  // namespace platform
