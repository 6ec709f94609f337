/*
 * Thin wrappers over the ANSI file functions, plus ForceDirectories. ForceDirectories strips
 * trailing backslashes, finds the parent with ExtractFilePath and creates the missing levels from
 * the top down by recursion.
 */
#include "platform/FileSystem.h"

#include <windows.h>

namespace platform {

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CreateDir(const std::string& path) {
    return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool ForceDirectories(const std::string& path) {
    const std::string folder = ExcludeTrailingBackslashes(path);
    if (folder.empty()) return false;
    if (DirectoryExists(folder)) return true;
    // For "C:\a\b" the parent is "C:\a"; for "C:\a" it is "C:", where the recursion stops.
    const std::string parent = ExcludeTrailingBackslashes(ExtractFilePath(folder));
    // Stop at a drive ("C:") or a root that cannot be made.
    if (!parent.empty() && parent != folder && parent.back() != ':') ForceDirectories(parent);
    // The results of the recursion and of CreateDir are not checked. Only whether the folder
    // exists afterwards decides the result.
    CreateDir(folder);
    return DirectoryExists(folder);
}

std::string ExtractFilePath(const std::string& fileName) {
    // Both separators count, so "C:file" gives "C:".
    const std::size_t last = fileName.find_last_of("\\:");
    return last == std::string::npos ? std::string() : fileName.substr(0, last + 1);
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    return ::MoveFileA(oldName.c_str(), newName.c_str()) != FALSE;
}

std::string ModuleFileName() {
    char path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // GetModuleFileNameA returns the buffer size when the path is cut short, so a full buffer
    // yields empty text instead of a truncated path.
    return std::string(path, length < sizeof path ? length : 0);
}

std::string ExcludeTrailingBackslashes(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace platform
