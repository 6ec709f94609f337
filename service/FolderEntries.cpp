/*
 * Walks one folder's entries through the platform file search, skipping dot-named folders, and
 * hands each entry to the visitor.
 */
#include "service/FolderEntries.h"

namespace {

constexpr DWORD kEveryEntry = 0x1FF;

}  // namespace

void ForEachFolderEntry(const std::string& folderPath, const std::function<void(const platform::TSearchRec&)>& visit) {
    platform::FileSearch search;
    platform::TSearchRec found;
    // The pattern is appended directly, so folderPath must end in a backslash.
    for (bool more = search.FindFirst(folderPath + "*.*", kEveryEntry, found); more; more = search.FindNext(found)) {
        if (platform::IsFolder(found) && !found.Name.empty() && found.Name[0] == '.') continue;
        visit(found);
    }
}
