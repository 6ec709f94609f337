/*
 * Lets a test run a service's thread on a worker thread of its own and record what it reports.
 * ServiceThreadRunner's Execute attaches the service to the current thread and then runs it,
 * reporting into a sink; ServiceStates is such a sink, collecting each change of the current state
 * under a lock.
 */
#pragma once

#include <mutex>
#include <vector>

#include "platform/Lock.h"
#include "platform/Service.h"
#include "platform/Thread.h"

namespace testing_support {

// The states a service thread reported, each change once.
class ServiceStates : public platform::ServiceStatusSink {
public:
    void Report(const SERVICE_STATUS& status) override {
        std::lock_guard<platform::TLock> guard(lock_);
        // A repeated report of the same state, such as running twice, is kept once, so States
        // lists only changes.
        if (states_.empty() || states_.back() != status.dwCurrentState) states_.push_back(status.dwCurrentState);
    }
    std::vector<DWORD> States() {
        std::lock_guard<platform::TLock> guard(lock_);
        return states_;
    }
    DWORD Current() {
        std::lock_guard<platform::TLock> guard(lock_);
        return states_.empty() ? 0 : states_.back();
    }

private:
    platform::TLock lock_;
    std::vector<DWORD> states_;
};

// The framework's service thread, as the service main callback runs it.
class ServiceThreadRunner : public platform::TThread {
public:
    ServiceThreadRunner(platform::TService& service, platform::ServiceStatusSink& sink) : service_(service), sink_(sink) {}

protected:
    void Execute() override {
        service_.AttachServiceThread();
        service_.RunServiceThread(sink_);
    }

private:
    platform::TService& service_;
    platform::ServiceStatusSink& sink_;
};

}  // namespace testing_support
