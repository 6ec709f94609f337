#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdint>

// The working set and the commit of this process, now and at their highest so far. The commit
// (private bytes the commit limit counts, touched or not) is what makes an allocation fail on
// Windows; Wine reports only touched memory as commit, and no peak of it.
struct ProcessMemory {
    std::uint64_t WorkingSet = 0;
    std::uint64_t PeakWorkingSet = 0;
    std::uint64_t Commit = 0;
    std::uint64_t PeakCommit = 0;
};

inline ProcessMemory ThisProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return {counters.WorkingSetSize, counters.PeakWorkingSetSize, counters.PagefileUsage, counters.PeakPagefileUsage};
}

// The private memory of this process that is committed now, from its address space's regions:
// what Windows counts as its commit, and what Wine reports there too.
inline std::uint64_t CommittedPrivateBytes() {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    std::uint64_t committed = 0;
    auto* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region{};
    while (address < system.lpMaximumApplicationAddress && ::VirtualQuery(address, &region, sizeof region) != 0) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
        address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    return committed;
}
