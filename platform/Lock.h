#pragma once

#include <windows.h>

namespace platform {

// A critical section; use with std::lock_guard. Held only for short steps.
class TLock {
public:
    TLock() noexcept { ::InitializeCriticalSection(&section_); }
    ~TLock() { ::DeleteCriticalSection(&section_); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    void lock() noexcept { ::EnterCriticalSection(&section_); }
    void unlock() noexcept { ::LeaveCriticalSection(&section_); }
    bool try_lock() noexcept { return ::TryEnterCriticalSection(&section_) != FALSE; }

private:
    CRITICAL_SECTION section_;
};

}  // namespace platform
