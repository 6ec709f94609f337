#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

// A data folder in a fresh temporary folder, and ways to lay out and read back a store in it.
class StoreFixture {
public:
    StoreFixture();

    // The data folder path as the tool gives it: with a trailing backslash.
    const std::string& DataPath() const { return dataPath_; }

    void Folder(const std::string& relative, DWORD attributes = 0) const;
    // A file whose content is its relative path, so every file can be traced after a move.
    void File(const std::string& relative, DWORD attributes = 0) const;

    bool Exists(const std::string& relative) const;
    std::string Content(const std::string& relative) const;

    // Every file below the data folder: relative path to content.
    std::map<std::string, std::string> Files() const;
    // Every folder below the data folder, relative.
    std::vector<std::string> Folders() const;

    // Whether the file system kept the attribute that was set on this entry.
    bool KeepsAttribute(const std::string& relative, DWORD attribute) const;

private:
    testing_support::TempFolder root_;
    std::string dataPath_;
};
