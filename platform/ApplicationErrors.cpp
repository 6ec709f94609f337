/*
 * Keeps one process-wide exception handler behind a lock and hands the current exception's text to
 * it.
 */
#include "platform/ApplicationErrors.h"

#include <mutex>

#include "platform/Exception.h"
#include "platform/Lock.h"

namespace platform {

namespace {

struct HandlerSlot {
    TLock lock;
    std::function<void(const std::string&)> handler;
};

HandlerSlot& Slot() {
    // A function-local static is constructed once on first use, even when several threads reach
    // it.
    static HandlerSlot slot;
    return slot;
}

}  // namespace

void SetApplicationExceptionHandler(std::function<void(const std::string& message)> handler) {
    HandlerSlot& slot = Slot();
    std::lock_guard<TLock> guard(slot.lock);
    slot.handler = std::move(handler);
}

void HandleApplicationException() {
    const std::string text = CurrentExceptionText();
    std::function<void(const std::string&)> handler;
    {
        HandlerSlot& slot = Slot();
        std::lock_guard<TLock> guard(slot.lock);
        // The handler is copied under the lock and called after it is released, so a slow handler
        // never holds up a concurrent replacement.
        handler = slot.handler;
    }
    if (handler) {
        try {
            // Anything the handler throws is swallowed, so nothing escapes the caller's catch
            // block.
            handler(text);
        } catch (...) {
        }
    }
}

}  // namespace platform
