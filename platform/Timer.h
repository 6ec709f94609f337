#pragma once

#include <windows.h>

#include <functional>

namespace platform {

// The call that makes a timer: ::SetTimer, or a test's stand-in that runs out of timers.
using SetTimerFunction = UINT_PTR(WINAPI*)(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC handler);
extern SetTimerFunction SetTimerCall;

// A timer whose ticks come to the message loop of the thread that enabled it.
// Enabling an enabled timer does nothing: it is not restarted. Enable and disable it on the
// same thread. An exception out of OnTimer goes to the application's exception handler.
class TTimer {
public:
    TTimer() = default;
    ~TTimer();

    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const noexcept { return timerId_ != 0; }
    // Raises EOutOfResources ("Not enough timers available") when no timer can be made.
    void SetEnabled(bool enabled);

    UINT Interval() const noexcept { return interval_; }
    void SetInterval(UINT milliseconds);

    std::function<void(TTimer* sender)> OnTimer;

private:
    static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
    void Start();
    void Stop();

    UINT interval_ = 1000;
    UINT_PTR timerId_ = 0;
    DWORD threadId_ = 0;  // of the thread that enabled it
};

}  // namespace platform
