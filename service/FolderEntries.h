#pragma once

#include <functional>
#include <string>

#include "platform/FileSearch.h"

// The depth of the scans: folders down to depth 5 are read, entries down to depth 6 examined.
constexpr int kMaxScanDepth = 6;

// Every entry of the folder (its path ends in a backslash), hidden and system entries and
// folders included, in the order in which the folder search returns them. Folders whose names
// start with "." ("." and ".." among them) are passed over. A folder that cannot be searched
// gives nothing.
void ForEachFolderEntry(const std::string& folderPath, const std::function<void(const platform::TSearchRec&)>& visit);
