#pragma once

#include <windows.h>

#include <functional>

#include "platform/Handle.h"

namespace platform {

// A manual-reset event, not signalled, without a name. When the system cannot make one this
// throws an Exception with "Event creation error: " and the system's text, so that a caller
// that cannot do without it fails where it asked, not later in a wait on no handle.
KernelHandle CreateManualResetEvent();

// The system's CreateEventA behind CreateManualResetEvent, replaced for its lifetime: a test
// makes the creation fail as the system can. Made and dropped while no other thread creates.
class ScopedCreateEventCall {
public:
    using Call = std::function<HANDLE(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                      LPCSTR name)>;
    explicit ScopedCreateEventCall(Call call);
    ~ScopedCreateEventCall();
    ScopedCreateEventCall(const ScopedCreateEventCall&) = delete;
    ScopedCreateEventCall& operator=(const ScopedCreateEventCall&) = delete;
};

}  // namespace platform
