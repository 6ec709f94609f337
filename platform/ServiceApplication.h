#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Service.h"

namespace platform {

// The service program: installs or removes its service when asked on the command line, and
// otherwise connects the service to the service control manager on a dispatcher thread while
// the main thread runs its message loop until the dispatcher has returned.
class TServiceApplication {
public:
    TServiceApplication() = default;
    ~TServiceApplication();

    TServiceApplication(const TServiceApplication&) = delete;
    TServiceApplication& operator=(const TServiceApplication&) = delete;

    // On the main thread, before anything else.
    void Initialize();

    // Creates the one service object; the application owns it, the global refers to it.
    template <typename Service>
    void CreateForm(Service*& global) {
        auto service = std::make_unique<Service>();
        global = service.get();
        service_ = std::move(service);
        clearGlobal_ = [&global] { global = nullptr; };
    }

    void Run();

private:
    void Install(bool silent);
    void Uninstall(bool silent);
    void RunDispatcher();

    std::unique_ptr<TService> service_;
    std::function<void()> clearGlobal_;
};

}  // namespace platform
