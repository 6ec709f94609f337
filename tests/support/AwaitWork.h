#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

namespace testing_support {

// For a wait on another thread's or process's work: succeeds once done() holds, fails at once
// when ended() holds first (the work has ended without doing it) and when the time is up; what
// names the work in the failure. The first dispatches the calling thread's messages meanwhile,
// the second looks every pauseMs and dispatches nothing.
::testing::AssertionResult PumpMessagesUntil(const std::function<bool()>& done, const std::function<bool()>& ended,
                                             DWORD timeoutMs, const std::string& what);
::testing::AssertionResult PollUntil(const std::function<bool()>& done, const std::function<bool()>& ended,
                                     DWORD timeoutMs, DWORD pauseMs, const std::string& what);

}  // namespace testing_support
