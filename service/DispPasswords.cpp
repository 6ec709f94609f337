/*
 * Rebuilds the password overrides from the passwords folder. A recursive scan reads each password
 * file named by a serial into a fresh list, keeping the first file met per serial. The list is
 * then sorted, reported to DispPasswords.txt and swapped into DispPasswords. StateLock guards only
 * the UpdatingPasswords flag and the folder setting; the scan itself runs unlocked.
 */
#include <mutex>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "service/FolderEntries.h"
#include "service/Harvelo.h"
#include "service/ListReports.h"
#include "service/ListTexts.h"
#include "service/PasswordOverrideFile.h"
#include "service/ReportFile.h"
#include "service/SortBySerial.h"

namespace {

constexpr DWORD kMaxPasswordFileSize = 8;

}  // namespace

void THarvelo::UpdateDispPasswords() {
    std::string passwordsFolder;
    {
        std::lock_guard<platform::TLock> guard(StateLock);
        // While a rebuild is already running, as when one is re-entered while the scan reports
        // progress, this call does nothing; the flag is cleared only at the end.
        if (UpdatingPasswords) return;
        UpdatingPasswords = true;
        passwordsFolder = PasswordsFolder;
    }
    TDispPassList overrides;
    platform::ForceDirectories(passwordsFolder);
    ScanPasswordsFolder(passwordsFolder, "", overrides, 0);
    // The serial sets are keyed by list address, so dropping them now keeps a later scan, whose
    // local list may sit at the same address, from taking these serials as already held.
    listedOverrides_.Clear();
    // Ascending order is what the sorted mode of FindDispPassEntry needs.
    SortBySerial(overrides);
    RewriteReportFile(ServiceFolder + "\\" + ListTexts::kOverridesReport,
                      [&](const ReportWrite& write) { WriteDispPasswordsReport(WithStartProgress(write), overrides); });
    DispPasswords.swap(overrides);
    overrides.clear();

    std::lock_guard<platform::TLock> guard(StateLock);
    UpdatingPasswords = false;
}

void THarvelo::ScanPasswordsFolder(const std::string& passwordsFolder, const std::string& relativePath,
                                   TDispPassList& list, int depth) {
    if (depth >= kMaxScanDepth) return;
    ForEachFolderEntry(passwordsFolder + relativePath, [&](const platform::TSearchRec& entry) {
        ReportStartProgress();
        if (platform::IsFolder(entry)) {
            ScanPasswordsFolder(passwordsFolder, relativePath + entry.Name + "\\", list, depth + 1);
            return;
        }
        std::uint32_t serial = 0;
        if (!MatchPasswordFileName(entry.Name, serial) || serial == 0) return;
        if (listedOverrides_.Holds(list, serial)) return;  // the first file met wins

        const std::string path = passwordsFolder + relativePath + entry.Name;
        platform::KernelHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        const DWORD size = ::GetFileSize(file.get(), nullptr);  // the low 32 bits
        // A failed size call returns 0xFFFFFFFF, so such a file is dropped along with empty files
        // and those over 8 bytes; any file that passes fits in content.
        if (size < 1 || size > kMaxPasswordFileSize) return;
        char content[kMaxPasswordFileSize];
        DWORD got = 0;
        // A file that cannot be read gives no override rather than an empty password.
        if (!::ReadFile(file.get(), content, size, &got, nullptr) || got == 0) return;
        list.push_back(MakeDispPassEntry(serial, std::string(content, got)));
        listedOverrides_.Note(list, serial);
    });
}
