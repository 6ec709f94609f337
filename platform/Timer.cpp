#include "platform/Timer.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "platform/Lock.h"

namespace platform {

SetTimerFunction SetTimerCall = ::SetTimer;

namespace {

// Thread timers carry only their id, and an id is unique only within its thread (Wine gives the
// first timer of every thread the same one): this maps thread and id back to their timers.
struct Registry {
    TLock lock;
    std::map<std::pair<DWORD, UINT_PTR>, TTimer*> timers;
};

Registry& Timers() {
    static Registry registry;
    return registry;
}

}  // namespace

TTimer::~TTimer() {
    Stop();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == Enabled()) return;
    if (enabled) {
        Start();
    } else {
        Stop();
    }
}

void TTimer::SetInterval(UINT milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    if (Enabled()) {
        Stop();
        Start();
    }
}

void TTimer::Start() {
    const UINT_PTR id = SetTimerCall(nullptr, 0, interval_, &TTimer::TimerProc);
    if (id == 0) throw EOutOfResources("Not enough timers available");
    Registry& registry = Timers();
    std::lock_guard<TLock> guard(registry.lock);
    threadId_ = ::GetCurrentThreadId();
    registry.timers[{threadId_, id}] = this;
    timerId_ = id;
}

void TTimer::Stop() {
    if (timerId_ == 0) return;
    ::KillTimer(nullptr, timerId_);
    Registry& registry = Timers();
    std::lock_guard<TLock> guard(registry.lock);
    registry.timers.erase({threadId_, timerId_});
    timerId_ = 0;
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    TTimer* timer = nullptr;
    {
        Registry& registry = Timers();
        std::lock_guard<TLock> guard(registry.lock);
        auto found = registry.timers.find({::GetCurrentThreadId(), id});
        if (found != registry.timers.end()) timer = found->second;
    }
    // A tick still queued for a timer that has been disabled is dropped.
    if (timer == nullptr || !timer->OnTimer) return;
    try {
        timer->OnTimer(timer);
    } catch (...) {
        HandleApplicationException();
    }
}

}  // namespace platform
