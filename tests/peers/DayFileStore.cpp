/*
 * Locates and reads one device's files under the store root. FindDayFiles lists the device folder
 * and keeps the names that ParseStoredDayFileName accepts, with their sizes, but opens nothing.
 * ReadFileRange later opens a file by path on each call and fails when the file holds fewer bytes
 * than asked. ReadDevicePassword reads the optional password file and pads it.
 */
#include "DayFileStore.h"

#include <windows.h>

#include <cctype>
#include <cstdio>

#include "platform/FileSearch.h"
#include "platform/Handle.h"

namespace peers {

namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string SevenDigits(std::uint32_t serial) {
    char text[16];
    // Zero-padded to 7 digits, so 12345 becomes 0012345; larger serials keep all their digits.
    std::snprintf(text, sizeof text, "%07u", static_cast<unsigned>(serial));
    return text;
}

platform::KernelHandle OpenForReading(const std::string& path) {
    return platform::KernelHandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool ReadExactly(HANDLE file, char* destination, std::uint32_t count) {
    while (count > 0) {
        DWORD got = 0;
        // A read of zero bytes is end of file, so a file shorter than asked fails instead of
        // looping forever.
        if (!::ReadFile(file, destination, count, &got, nullptr) || got == 0) return false;
        destination += got;
        count -= got;
    }
    return true;
}

}  // namespace

bool ParseStoredDayFileName(const std::string& name, std::uint32_t serial, const std::vector<std::string>& extensions,
                            std::string& date, std::uint8_t& extIndex) {
    const std::string prefix = SevenDigits(serial) + "-";
    constexpr std::size_t kDateAt = 8, kDotAt = 14;
    // Example: 0012345-240115.SBIN has the prefix at 0 to 7, date digits at 8 to 13, the dot at
    // 14, and at least one character after it.
    if (name.size() <= kDotAt + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[kDotAt] != '.') return false;
    for (std::size_t i = kDateAt; i < kDotAt; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    // Everything after the dot is the extension, so 0012345-240119.bin.old gives bin.old, which
    // matches nothing.
    const std::string extension = name.substr(kDotAt + 1);
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (SameTextIgnoringCase(extension, extensions[i])) {
            date = name.substr(kDateAt, 6);
            extIndex = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    return false;
}

std::string DeviceFolderPath(const std::string& root, std::uint32_t serial) {
    return root + "\\" + SevenDigits(serial);
}

std::vector<StoredDayFile> FindDayFiles(const std::string& root, std::uint32_t serial,
                                        const std::vector<std::string>& extensions) {
    std::vector<StoredDayFile> files;
    const std::string folder = DeviceFolderPath(root, serial);
    platform::FileSearch search;
    platform::TSearchRec found;
    // The mask sets every attribute bit from 0x1 to 0x100 except 0x10, FILE_ATTRIBUTE_DIRECTORY.
    constexpr DWORD kEveryFileNoFolders = 0x1EF;
    for (bool more = search.FindFirst(folder + "\\" + SevenDigits(serial) + "-*", kEveryFileNoFolders, found); more;
         more = search.FindNext(found)) {
        StoredDayFile file;
        if (!ParseStoredDayFileName(found.Name, serial, extensions, file.Date, file.ExtIndex)) continue;
        file.Size = found.Size;
        file.Path = folder + "\\" + found.Name;
        files.push_back(std::move(file));
    }
    return files;
}

DevicePassword ReadDevicePassword(const std::string& root, std::uint32_t serial, std::string& padded) {
    const std::string path = DeviceFolderPath(root, serial) + "\\password";
    // A missing file gives None; a file that exists but cannot be opened gives Unusable.
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return DevicePassword::None;
    platform::KernelHandle file = OpenForReading(path);
    if (!file) return DevicePassword::Unusable;
    char bytes[9];
    DWORD got = 0;
    // The buffer holds one byte more than a password may have. So got of 9 marks a file that is
    // too long, and 0 marks an empty one; both are Unusable.
    if (!::ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr) || got < 1 || got > 8) {
        return DevicePassword::Unusable;
    }
    padded.assign(bytes, got);
    // abc becomes abc followed by five blanks, the width of a request's password field.
    padded.resize(8, ' ');
    return DevicePassword::Set;
}

bool ReadFileRange(const std::string& path, std::uint64_t start, std::uint32_t count, char* destination) {
    platform::KernelHandle file = OpenForReading(path);
    if (!file) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(start);
    if (!::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return false;
    return ReadExactly(file.get(), destination, count);
}

}  // namespace peers
