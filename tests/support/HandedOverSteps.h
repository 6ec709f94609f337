#pragma once

#include <windows.h>

namespace testing_support {

// A worker thread has handed a step to this (the main) thread and waits for it to run. Nothing
// is dispatched meanwhile, so the step stays waiting; true once one is queued, false on time-out.
inline bool StepHandedOver(DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while ((HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) == 0) {
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(1);
    }
    return true;
}

}  // namespace testing_support
