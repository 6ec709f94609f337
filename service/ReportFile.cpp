/*
 * Rewrites report files read-only while keeping hidden and system attributes, and sets read-only
 * again afterwards where the platform kept the old attributes. Creation goes through
 * ReportFileCreateCall, so it can be replaced.
 */
#include "service/ReportFile.h"

#include "platform/Handle.h"

CreateFileFunction ReportFileCreateCall = ::CreateFileA;

DWORD ReportFileAttributes(DWORD existing) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // With no file in place, the report is created read-only only. An existing file that is hidden
    // and archived gives read-only plus hidden.
    if (existing == INVALID_FILE_ATTRIBUTES) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_READONLY | (existing & kKept);
}

void RewriteReportFile(const std::string& path, const std::function<void(const ReportWrite& write)>& writeContent) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // CREATE_ALWAYS fails on a read-only file, so the read-only flag is cleared before the file is
    // created.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    {
        platform::KernelHandle file(ReportFileCreateCall(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                                         CREATE_ALWAYS, ReportFileAttributes(attributes), nullptr));
        if (!file) return;
        writeContent([&file](const std::string& bytes) {
            DWORD written = 0;
            // A write counts as successful only when every byte of the piece was written.
            return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size();
        });
    }
    // Windows gives an overwritten file the attributes asked for; Wine keeps the old ones.
    const DWORD written = ::GetFileAttributesA(path.c_str());
    if (written != INVALID_FILE_ATTRIBUTES && (written & FILE_ATTRIBUTE_READONLY) == 0) {
        ::SetFileAttributesA(path.c_str(), written | FILE_ATTRIBUTE_READONLY);
    }
}
