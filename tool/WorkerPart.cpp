#include "tool/WorkerPart.h"

#include <exception>

#include "platform/Exception.h"
#include "platform/Handle.h"
#include "platform/SystemErrorText.h"

namespace {

struct PartRun {
    const std::function<void()>* part;
    std::exception_ptr failure;
};

DWORD WINAPI RunPart(void* parameter) {
    auto* run = static_cast<PartRun*>(parameter);
    try {
        (*run->part)();
    } catch (...) {
        run->failure = std::current_exception();
    }
    return 0;
}

}  // namespace

void RunWorkerPart(const std::function<void()>& part, const std::function<void(MSG&)>& processMessage) {
    PartRun run{&part, nullptr};
    platform::KernelHandle worker(::CreateThread(nullptr, 0, RunPart, &run, 0, nullptr));
    if (!worker) throw platform::Exception(platform::SystemErrorText(::GetLastError()));

    // The worker uses `run` and `part` until it ends, and may be waiting for a message it sent to
    // this thread: whatever a message's handling raises waits until the worker is done, and the
    // messages keep being handled meanwhile.
    std::exception_ptr handlingFailure;
    bool quitRequested = false;
    WPARAM quitCode = 0;
    HANDLE waited = worker.get();
    for (;;) {
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &waited, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) break;
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quitRequested = true;
                quitCode = message.wParam;
                continue;
            }
            try {
                processMessage(message);
            } catch (...) {
                if (!handlingFailure) handlingFailure = std::current_exception();
            }
        }
        // Should the wait itself fail, poll rather than leave the worker without its messages.
        if (woken == WAIT_FAILED && ::WaitForSingleObject(waited, 10) != WAIT_TIMEOUT) break;
    }
    if (quitRequested) ::PostQuitMessage(static_cast<int>(quitCode));
    if (handlingFailure) std::rethrow_exception(handlingFailure);
    if (run.failure) std::rethrow_exception(run.failure);
}
