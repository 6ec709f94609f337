/*
 * Creates manual-reset events through the system CreateEventA, or through a replacement installed
 * by a ScopedCreateEventCall. A failed creation becomes an Exception carrying the system's error
 * text. The replacement sits in one static slot that the constructor sets and the destructor
 * empties.
 */
#include "platform/ManualResetEvent.h"

#include <utility>

#include "platform/Exception.h"
#include "platform/SystemErrorText.h"

namespace platform {

namespace {

ScopedCreateEventCall::Call& Replacement() {
    static ScopedCreateEventCall::Call call;
    return call;
}

}  // namespace

KernelHandle CreateManualResetEvent() {
    const ScopedCreateEventCall::Call& replacement = Replacement();
    KernelHandle event(replacement ? replacement(nullptr, TRUE, FALSE, nullptr)
                                   : ::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // GetLastError is read straight after the creation call, before other calls can change it.
    if (!event) throw Exception("Event creation error: " + SystemErrorText(::GetLastError()));
    return event;
}

ScopedCreateEventCall::ScopedCreateEventCall(Call call) {
    Replacement() = std::move(call);
}

ScopedCreateEventCall::~ScopedCreateEventCall() {
    Replacement() = nullptr;
}

}  // namespace platform
