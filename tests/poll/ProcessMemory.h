#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdint>

// The working set of this process, now and at its highest so far.
struct ProcessMemory {
    std::uint64_t WorkingSet = 0;
    std::uint64_t PeakWorkingSet = 0;
};

inline ProcessMemory ThisProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return {counters.WorkingSetSize, counters.PeakWorkingSetSize};
}
