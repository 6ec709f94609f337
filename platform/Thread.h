#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>

#include "platform/Handle.h"

namespace platform {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A worker thread. The thread is created suspended, so that the creator can configure it
// before Start(); Execute runs on it. When Execute has returned (also by an exception, which is
// caught here), OnTerminate runs on the main thread through Synchronize, and then the object
// deletes itself when FreeOnTerminate is set. An owner that frees a running thread waits for it
// first (WaitFor): the base destructor's own wait comes after the derived object is gone.
class TThread {
public:
    TThread();
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate() noexcept { terminated_.store(true); }
    bool Terminated() const noexcept { return terminated_.load(); }
    bool Finished() const noexcept { return finished_.load(); }

    void SetPriority(TThreadPriority priority);
    void SetFreeOnTerminate(bool value) noexcept { freeOnTerminate_ = value; }
    bool FreeOnTerminate() const noexcept { return freeOnTerminate_; }

    // Runs on the main thread after Execute has returned; the argument is this thread.
    std::function<void(TThread*)> OnTerminate;

    // Waits until the thread's body has ended. Not for threads that free themselves.
    void WaitFor();

    HANDLE Handle() const noexcept { return handle_.get(); }
    DWORD ThreadID() const noexcept { return threadId_; }

    // The exception that ended Execute, if one did.
    std::exception_ptr FatalException() const { return fatalException_; }

protected:
    virtual void Execute() = 0;

    // Runs the step on the main thread while this thread waits (see MainThread::Synchronize).
    void Synchronize(const std::function<void()>& step);

private:
    static DWORD WINAPI ThreadProc(void* parameter);
    void Run();

    KernelHandle handle_;
    DWORD threadId_ = 0;
    bool started_ = false;
    bool freeOnTerminate_ = false;
    std::atomic<bool> skipExecute_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatalException_;
};

}  // namespace platform
