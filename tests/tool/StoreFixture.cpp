/*
 * Lays out a Data folder in a fresh temporary folder and reads it back for store tests. The
 * constructor creates the folder. Folder and File create entries by paths relative to it, and each
 * file holds its own relative path. Files and Folders walk the tree recursively and return a
 * snapshot that compares independently of enumeration order.
 */
#include "StoreFixture.h"

#include <algorithm>
#include <functional>

#include "platform/Handle.h"

// dataPath_ ends in a backslash, so a relative path is appended directly. It is built from root_,
// which the header declares first and which is therefore initialised first.
StoreFixture::StoreFixture() : dataPath_(root_ / "Data" + "\\") {
    ::CreateDirectoryA((root_ / "Data").c_str(), nullptr);
}

void StoreFixture::Folder(const std::string& relative, DWORD attributes) const {
    ::CreateDirectoryA((dataPath_ + relative).c_str(), nullptr);
    // An attributes value of 0 leaves the folder as created. Otherwise the directory flag is added
    // to the requested attributes.
    if (attributes != 0) ::SetFileAttributesA((dataPath_ + relative).c_str(), attributes | FILE_ATTRIBUTE_DIRECTORY);
}

void StoreFixture::File(const std::string& relative, DWORD attributes) const {
    testing_support::WriteFileBytes(dataPath_ + relative, relative);
    if (attributes != 0) ::SetFileAttributesA((dataPath_ + relative).c_str(), attributes);
}

bool StoreFixture::Exists(const std::string& relative) const {
    return testing_support::PathExists(dataPath_ + relative);
}

std::string StoreFixture::Content(const std::string& relative) const {
    return testing_support::ReadFileBytes(dataPath_ + relative);
}

namespace {

void Walk(const std::string& base, const std::string& relative,
          const std::function<void(const std::string&, bool)>& visit) {
    WIN32_FIND_DATAA data;
    // Lists every entry in the folder with the "*" pattern. If the folder is missing or the search
    // fails, nothing is visited.
    platform::FindHandle search(::FindFirstFileA((base + relative + "*").c_str(), &data));
    if (!search) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        visit(relative + name, folder);
        // A folder is visited before its contents. Enumeration order is the file system's, so
        // Files keys a map and Folders sorts.
        if (folder) Walk(base, relative + name + "\\", visit);
    } while (::FindNextFileA(search.get(), &data));
}

}  // namespace

std::map<std::string, std::string> StoreFixture::Files() const {
    std::map<std::string, std::string> files;
    Walk(dataPath_, "", [&](const std::string& relative, bool folder) {
        if (!folder) files[relative] = Content(relative);
    });
    return files;
}

std::vector<std::string> StoreFixture::Folders() const {
    std::vector<std::string> folders;
    Walk(dataPath_, "", [&](const std::string& relative, bool folder) {
        if (folder) folders.push_back(relative);
    });
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool StoreFixture::KeepsAttribute(const std::string& relative, DWORD attribute) const {
    const DWORD attributes = ::GetFileAttributesA((dataPath_ + relative).c_str());
    // A missing entry gives INVALID_FILE_ATTRIBUTES and counts as not keeping the attribute.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}
