#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs the steps handed to it, in order, on one thread that lives as long as the object, as
// the service thread lives from the start to the stop. (A change notification is an I/O request
// of the thread that set it up: it completes when that thread ends.)
class StandInServiceThread {
public:
    StandInServiceThread() : thread_([this] { Loop(); }) {}

    ~StandInServiceThread() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ending_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // The flag is set once the step has run.
    std::shared_ptr<std::atomic<bool>> Post(std::function<void()> step) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> guard(lock_);
            steps_.push_back([step = std::move(step), done] {
                step();
                done->store(true);
            });
        }
        wake_.notify_one();
        return done;
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return ending_ || !steps_.empty(); });
            if (steps_.empty()) return;
            std::function<void()> step = std::move(steps_.front());
            steps_.pop_front();
            guard.unlock();
            step();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> steps_;
    bool ending_ = false;
    std::thread thread_;
};
