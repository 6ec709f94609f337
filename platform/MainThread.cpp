/*
 * Lets other threads run a step on the main thread and wait for it. Initialize creates a
 * message-only window owned by the main thread. Synchronize queues the address of a Step on its
 * own stack under the lock, posts kRunStepsMessage to that window and blocks on the step's event.
 * The window procedure drains the queue: it runs each body, keeps any exception in the Step and
 * signals its event, and the woken caller rethrows. EndLoop refuses new steps and drains the ones
 * left.
 */
#include "platform/MainThread.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <mutex>

#include "platform/Handle.h"
#include "platform/Lock.h"

namespace platform {
namespace MainThread {

namespace {

constexpr UINT kRunStepsMessage = WM_APP + 1;
constexpr char kWindowClass[] = "PlatformMainThreadSteps";

// Lives on the waiting caller's stack. The queue holds only its address, which stays valid until
// done is signalled.
struct Step {
    const std::function<void()>* body;
    KernelHandle done;
    std::exception_ptr failure;
};

struct State {
    TLock lock;
    std::deque<Step*> queue;
    HWND window = nullptr;
    DWORD threadId = 0;
    bool accepting = false;
};

// A function-local static, so the state exists from the first call on any thread.
State& Shared() {
    static State state;
    return state;
}

void RunQueuedSteps() {
    State& state = Shared();
    for (;;) {
        Step* step = nullptr;
        {
            std::lock_guard<TLock> guard(state.lock);
            // The step is taken out under the lock but run outside it, so other threads can queue
            // steps while it runs.
            if (state.queue.empty()) return;
            step = state.queue.front();
            state.queue.pop_front();
        }
        // The body's exception is stored for the caller instead of leaving the window procedure.
        // SetEvent comes last because the caller's Step may be gone once it wakes.
        try {
            (*step->body)();
        } catch (...) {
            step->failure = std::current_exception();
        }
        ::SetEvent(step->done.get());
    }
}

LRESULT CALLBACK StepWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunStepsMessage) {
        RunQueuedSteps();
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void Initialize() {
    State& state = Shared();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = StepWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassA(&windowClass);
    HWND window = ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
    std::lock_guard<TLock> guard(state.lock);
    state.window = window;
    state.threadId = ::GetCurrentThreadId();
    // Steps are accepted only if the window was created; otherwise Synchronize returns false.
    state.accepting = window != nullptr;
}

bool IsCurrent() {
    return Shared().threadId == ::GetCurrentThreadId();
}

bool Synchronize(const std::function<void()>& step) {
    State& state = Shared();
    // On the main thread the step runs directly. Queuing it would wait on the very thread that is
    // blocked waiting.
    if (IsCurrent()) {
        step();
        return true;
    }
    Step pending{&step, KernelHandle(::CreateEventA(nullptr, TRUE, FALSE, nullptr)), nullptr};
    if (!pending.done) return false;
    {
        std::lock_guard<TLock> guard(state.lock);
        // Checked under the same lock that EndLoop takes, so each step is either queued before
        // EndLoop drains the queue or refused.
        if (!state.accepting) return false;
        state.queue.push_back(&pending);
        // The lock is still held, so pop_back removes this step. The queue never keeps a pointer
        // to a frame whose caller has returned.
        if (!::PostMessageA(state.window, kRunStepsMessage, 0, 0)) {
            state.queue.pop_back();
            return false;
        }
    }
    ::WaitForSingleObject(pending.done.get(), INFINITE);
    if (pending.failure) std::rethrow_exception(pending.failure);
    return true;
}

void ProcessMessages() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

void EndLoop() {
    State& state = Shared();
    {
        std::lock_guard<TLock> guard(state.lock);
        state.accepting = false;
    }
    // Runs the steps queued before accepting turned false and releases their waiting callers.
    RunQueuedSteps();
}

}  // namespace MainThread
}  // namespace platform
