#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace bench {

// Bounds a step that blocks in calls of its own (a blocking recv, say): once the limit has
// passed without the watchdog being dropped, it runs the expiry action (shut the sockets down),
// which makes those calls fail, and remembers that it did.
class Watchdog {
public:
    Watchdog(double limitSeconds, std::function<void()> onExpiry);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool Expired() const { return expired_.load(); }
    double LimitSeconds() const { return limitSeconds_; }

private:
    const double limitSeconds_;
    std::function<void()> onExpiry_;
    std::atomic<bool> expired_{false};
    std::mutex mutex_;
    std::condition_variable dropped_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace bench
