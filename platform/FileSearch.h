#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace platform {

constexpr DWORD faReadOnly = 0x01;
constexpr DWORD faHidden = 0x02;
constexpr DWORD faSysFile = 0x04;
constexpr DWORD faVolumeID = 0x08;
constexpr DWORD faDirectory = 0x10;
constexpr DWORD faArchive = 0x20;

struct TSearchRec {
    std::string Name;  // without its folder
    DWORD Attr = 0;
    std::uint64_t Size = 0;
};

inline bool IsFolder(const TSearchRec& entry) {
    return (entry.Attr & faDirectory) != 0;
}

// One folder search. An entry comes back unless it carries one of the attributes hidden,
// system or folder that the mask lacks; entries come in the file system's order.
class FileSearch {
public:
    FileSearch() = default;
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // False when nothing matches or the search cannot start.
    bool FindFirst(const std::string& pattern, DWORD attributeMask, TSearchRec& found);
    // False when there is no further entry.
    bool FindNext(TSearchRec& found);
    void FindClose() { handle_.reset(); }

private:
    bool Deliver(const WIN32_FIND_DATAA& data, TSearchRec& found);

    FindHandle handle_;
    DWORD excluded_ = 0;
};

}  // namespace platform
