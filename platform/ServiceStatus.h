#pragma once

#include <windows.h>

namespace platform {

// Where a service's status reports go: the service control manager, or a test's recorder.
class ServiceStatusSink {
public:
    virtual ~ServiceStatusSink() = default;
    virtual void Report(const SERVICE_STATUS& status) = 0;
};

class ScmStatusSink : public ServiceStatusSink {
public:
    explicit ScmStatusSink(SERVICE_STATUS_HANDLE handle) : handle_(handle) {}
    void Report(const SERVICE_STATUS& status) override {
        SERVICE_STATUS copy = status;
        ::SetServiceStatus(handle_, &copy);
    }

private:
    SERVICE_STATUS_HANDLE handle_;
};

}  // namespace platform
