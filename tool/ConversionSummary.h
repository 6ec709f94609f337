#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a conversion step counts: folders (step 1) or files (steps 2 and 3).
enum class CountedEntries { Folders, Files };

// The summary lines of a step that found `found` entries and renamed `renamed` of them.
std::vector<std::string> StepSummaryLines(CountedEntries entries, std::uint32_t found, std::uint32_t renamed);
