/*
 * Makes a wait also stop when the awaited work has ended. The two public overloads each hand their
 * own wait, PumpMessagesUntil(over, timeoutMs) or PollUntil(over, timeoutMs, pauseMs), to
 * AwaitUnlessEnded. That function folds done() and ended() into one predicate and then tells three
 * outcomes apart: done, ended first, or timed out.
 */
#include "support/AwaitWork.h"

#include "support/TestSupport.h"

namespace testing_support {

namespace {

// done() is looked at again once ended() holds: the work may have done it just before it ended.
::testing::AssertionResult AwaitUnlessEnded(const std::function<bool()>& done, const std::function<bool()>& ended,
                                            DWORD timeoutMs, const std::string& what,
                                            const std::function<bool(const std::function<bool()>&)>& wait) {
    bool endedFirst = false;
    const bool finished = wait([&] {
        if (done()) return true;
        endedFirst = ended();
        return endedFirst;
    });
    // When ended() stopped the wait, done() is asked once more, and only a second failure is
    // blamed on the end rather than on time.
    if (finished && (!endedFirst || done())) return ::testing::AssertionSuccess();
    if (endedFirst) return ::testing::AssertionFailure() << what << " ended first";
    return ::testing::AssertionFailure() << "not within " << timeoutMs << " ms, and " << what << " still runs";
}

}  // namespace

::testing::AssertionResult PumpMessagesUntil(const std::function<bool()>& done, const std::function<bool()>& ended,
                                             DWORD timeoutMs, const std::string& what) {
    return AwaitUnlessEnded(done, ended, timeoutMs, what,
                            [&](const std::function<bool()>& over) { return PumpMessagesUntil(over, timeoutMs); });
}

::testing::AssertionResult PollUntil(const std::function<bool()>& done, const std::function<bool()>& ended,
                                     DWORD timeoutMs, DWORD pauseMs, const std::string& what) {
    return AwaitUnlessEnded(done, ended, timeoutMs, what, [&](const std::function<bool()>& over) {
        return PollUntil(over, timeoutMs, pauseMs);
    });
}

}  // namespace testing_support
