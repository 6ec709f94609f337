#pragma once

#include <windows.h>

#include <string>

#include "platform/FileSearch.h"

// One folder search as the conversion walks it: the file system's own in the program; a test may
// stand in one that gives entries as some file systems do, such as a renamed file met again under
// its new name.
class FolderSearch {
public:
    virtual ~FolderSearch() = default;

    // False when nothing matches or the search cannot start.
    virtual bool FindFirst(const std::string& pattern, DWORD attributeMask, platform::TSearchRec& found) = 0;
    // False when there is no further entry.
    virtual bool FindNext(platform::TSearchRec& found) = 0;
};

class FileSystemFolderSearch : public FolderSearch {
public:
    bool FindFirst(const std::string& pattern, DWORD attributeMask, platform::TSearchRec& found) override {
        return search_.FindFirst(pattern, attributeMask, found);
    }
    bool FindNext(platform::TSearchRec& found) override { return search_.FindNext(found); }

private:
    platform::FileSearch search_;
};
