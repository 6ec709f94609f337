#include "tool/DataFolderPath.h"

#include <windows.h>

#include "platform/FileSystem.h"

namespace {

constexpr DWORD kLongPathBufferSize = 1024;

}  // namespace

std::string DataFolderBelow(std::string folder) {
    const std::size_t last = folder.rfind('\\');
    if (last != std::string::npos) folder.erase(last);
    return folder + "\\Data\\";
}

std::string DataFolderPath(const std::string& exeName) {
    std::string folder = platform::ExtractFilePath(exeName);
    char longForm[kLongPathBufferSize];
    // A long form that does not fit leaves the short one, which names the same folder.
    const DWORD length = ::GetLongPathNameA(folder.c_str(), longForm, kLongPathBufferSize - 1);
    if (length >= 1 && length < kLongPathBufferSize - 1) folder.assign(longForm, length);
    return DataFolderBelow(folder);
}
