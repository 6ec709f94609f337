/*
 * Decides whether a test whose facility is missing fails (under CI) or is skipped. It probes, in a
 * temporary folder, whether read-only, hidden and system attributes behave as on Windows. It also
 * offers CreateFileAsWindows, a CreateFileA with the same signature that first refuses, with
 * ERROR_ACCESS_DENIED, the opens Windows refuses by attribute.
 */
#include "support/Facilities.h"

#include <cstdlib>

#include "platform/Handle.h"
#include "support/TestSupport.h"

namespace testing_support {

// A set but empty value, "0" or "false" counts as not under CI; any other value, e.g. "1" or
// "true", counts.
bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    if (ci == nullptr) return false;
    const std::string value = ci;
    return !value.empty() && value != "0" && value != "false";
}

void RequireFacility(bool present, const std::string& missing) {
    if (present) return;
    if (RunningUnderCi()) {
        GTEST_FAIL() << missing << " (CI must provide it)";
    } else {
        GTEST_SKIP() << missing;
    }
}

bool ReadOnlyRefusesWriting() {
    TempFolder folder;
    const std::string path = folder / "read-only";
    WriteFileBytes(path, "x");
    if (!::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) return false;
    platform::KernelHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // The error is read before reset and before the attribute is cleared, so that neither call can
    // replace it.
    const bool refused = !file && ::GetLastError() == ERROR_ACCESS_DENIED;
    file.reset();
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return refused;
}

bool DosAttributesKept(DWORD attributes) {
    TempFolder folder;
    const std::string path = folder / "marked";
    WriteFileBytes(path, "x");
    // Only hidden and system are checked, so for FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY
    // only the hidden bit must survive.
    const DWORD wanted = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (!::SetFileAttributesA(path.c_str(), attributes)) return false;
    const DWORD kept = ::GetFileAttributesA(path.c_str());
    return kept != INVALID_FILE_ATTRIBUTES && (kept & wanted) == wanted;
}

namespace {

bool WritesData(DWORD access, DWORD disposition) {
    constexpr DWORD kWriting = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
    return (access & kWriting) != 0 || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

bool WindowsRefuses(DWORD existing, DWORD access, DWORD disposition, DWORD attributes) {
    // Missing files and directories are left to CreateFileA itself.
    if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0 && WritesData(access, disposition)) return true;
    constexpr DWORD kMustBeAskedFor = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const bool overwrites = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // Overwriting a hidden or system file is refused unless the caller asks for that attribute
    // too: a hidden file opened CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL is refused, with
    // FILE_ATTRIBUTE_HIDDEN it is not.
    return overwrites && (existing & kMustBeAskedFor & ~attributes) != 0;
}

}  // namespace

HANDLE WINAPI CreateFileAsWindows(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD attributes, HANDLE templateFile) {
    if (WindowsRefuses(::GetFileAttributesA(name), access, disposition, attributes)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileA(name, access, share, security, disposition, attributes, templateFile);
}

}  // namespace testing_support
