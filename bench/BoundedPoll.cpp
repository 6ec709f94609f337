#include "BoundedPoll.h"

#include <cstdio>

#include "BenchFigures.h"

namespace bench {

void EndTheRun(const std::string& reason) {
    std::printf("FAILED: %s\n", reason.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "FAILED: %s\n", reason.c_str());
    std::fflush(stderr);
    // Not exit: its clean-up would wait for, or pull the objects from under, the threads that
    // still run.
    ::TerminateProcess(::GetCurrentProcess(), 1);
    for (;;) ::Sleep(INFINITE);
}

void BoundedPollFixture::PollWithinLimit(DWORD limitMs) {
    StartPoll();
    if (!WaitForPollEnd(limitMs)) {
        EndTheRun(Text("poll cut off after its limit of %lu s", static_cast<unsigned long>(limitMs / 1000)));
    }
    EXPECT_EQ(::WaitForSingleObject(service_.ClientDoneEvent.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace bench
