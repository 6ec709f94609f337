/*
 * Runs a thread that waits on the condition variable until the limit passes or done_ is set. The
 * destructor sets done_ under the mutex, wakes the thread and joins it, so onExpiry_ runs only
 * when the limit passes first.
 */
#include "Watchdog.h"

#include <chrono>

namespace bench {

Watchdog::Watchdog(double limitSeconds, std::function<void()> onExpiry)
    : limitSeconds_(limitSeconds), onExpiry_(std::move(onExpiry)) {
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (dropped_.wait_for(lock, std::chrono::duration<double>(limitSeconds_), [this] { return done_; })) return;
        expired_ = true;
        onExpiry_();
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    dropped_.notify_all();
    thread_.join();
}

}  // namespace bench
