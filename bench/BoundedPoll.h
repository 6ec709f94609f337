#pragma once

#include <string>

#include "PollFixture.h"  // brings winsock2.h before windows.h

namespace bench {

// Ends the benchmark's process at once, failed (exit code 1), with the reason on its output and
// its error output: for a step that can neither be waited for any longer nor left running
// beside the next one.
[[noreturn]] void EndTheRun(const std::string& reason);

// A poll fixture whose polls have a limit. A poll past it still runs on its thread, which
// neither the next round nor the fixture's end could wait for: the run ends there.
class BoundedPollFixture : public PollFixture {
protected:
    void PollWithinLimit(DWORD limitMs);
};

}  // namespace bench
