/*
 * Walks one FindFirstFileA/FindNextFileA search and skips entries whose hidden, system or folder
 * attribute the caller's mask does not allow. FindFirst sets the exclusion bits and opens the
 * handle. FindFirst and FindNext both pass each system entry through Deliver, which fills the
 * record only for entries that pass.
 */
#include "platform/FileSearch.h"

namespace platform {

namespace {

constexpr DWORD kFilteredAttributes = faHidden | faSysFile | faDirectory;

}  // namespace

bool FileSearch::FindFirst(const std::string& pattern, DWORD attributeMask, TSearchRec& found) {
    // Only the three filtered attributes can exclude an entry. A mask of faDirectory excludes
    // hidden and system entries but lets folders through.
    excluded_ = ~attributeMask & kFilteredAttributes;
    WIN32_FIND_DATAA data;
    handle_.reset(::FindFirstFileA(pattern.c_str(), &data));
    if (!handle_) return false;
    if (Deliver(data, found)) return true;
    // The first system entry may be filtered out, so the search goes on with the same handle.
    return FindNext(found);
}

bool FileSearch::FindNext(TSearchRec& found) {
    if (!handle_) return false;
    WIN32_FIND_DATAA data;
    while (::FindNextFileA(handle_.get(), &data)) {
        if (Deliver(data, found)) return true;
    }
    return false;
}

bool FileSearch::Deliver(const WIN32_FIND_DATAA& data, TSearchRec& found) {
    if ((data.dwFileAttributes & excluded_) != 0) return false;
    found.Name = data.cFileName;
    found.Attr = data.dwFileAttributes;
    found.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace platform
