/*
 * Converts a data folder from legacy names to the current layout in three steps. Each step writes
 * a heading, a line for every entry it tries, and its summary lines to the log. Step one renames
 * numbered 5-character folders to their 7-digit names. Step two renames legacy-named files inside
 * numbered 7-character folders. Step three moves legacy-named files from the data folder itself
 * into their device's 7-digit folder. A failed rename is logged and counted as found but not
 * renamed, and the step carries on.
 */
#include "tool/DataFolderConversion.h"

#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "tool/ConversionSummary.h"
#include "tool/LegacyNames.h"

namespace {

constexpr char kFoldersHeading[] = "Переименование папок…";
// The leading CRLF leaves a blank line before each later step in the log.
constexpr char kFolderFilesHeading[] = "\r\nПереименование файлов в папках…";
constexpr char kDataFolderFilesHeading[] = "\r\nПереименование файлов в Data-папке…";
constexpr char kFolderNotRenamed[] = " - не переименована";
constexpr char kFileNotRenamed[] = " - не переименован";
constexpr char kRenamedArrow[] = " -> ";

// Folders, and files that are neither hidden nor system; the callers keep the folders.
constexpr DWORD kFoldersMask = platform::faDirectory;
// Every file, whatever its attributes, and no folders.
constexpr DWORD kAllFilesMask = 0x2F;

void AppendSummary(TStrings& log, CountedEntries entries, std::int32_t found, std::int32_t renamed) {
    for (const std::string& line :
         StepSummaryLines(entries, static_cast<std::uint32_t>(found), static_cast<std::uint32_t>(renamed))) {
        log.Append(line);
    }
}

// Calls `handle` for every folder of the data folder whose name has `nameLength` characters and
// reads as an integer. One entry's trouble must not end the step: an exception out of `handle`
// ends only that entry.
template <typename Handler>
void ForEachNumberedFolder(const std::string& dataFolder, std::size_t nameLength, Handler handle) {
    platform::FileSearch search;
    platform::TSearchRec entry;
    // A pattern of nameLength question marks only narrows the search; handle is called only for
    // folders whose name FolderNameNumber turns into a number.
    if (!search.FindFirst(dataFolder + std::string(nameLength, '?'), kFoldersMask, entry)) return;
    do {
        if (!platform::IsFolder(entry)) continue;
        try {
            if (const auto number = FolderNameNumber(entry.Name, nameLength)) handle(entry.Name, *number);
        } catch (...) {
        }
    } while (search.FindNext(entry));
}

void RenameDeviceFolders(const std::string& dataFolder, TStrings& log) {
    log.Append(kFoldersHeading);
    std::int32_t found = 0;
    std::int32_t renamed = 0;
    ForEachNumberedFolder(dataFolder, 5, [&](const std::string& name, std::int32_t number) {
        // Zero is outside the range, so "00000" is neither counted nor renamed.
        if (number < 1 || number > 99999) return;
        ++found;
        const std::string newName = SevenDigitName(number);
        // When the 7-digit name is already taken the rename fails; the folder keeps its old name
        // and gets the "не переименована" line.
        if (platform::RenameFile(dataFolder + name, dataFolder + newName)) {
            ++renamed;
            log.Append("[" + name + "]" + kRenamedArrow + "[" + newName + "]");
        } else {
            log.Append("[" + name + "]" + kFolderNotRenamed);
        }
    });
    AppendSummary(log, CountedEntries::Folders, found, renamed);
}

void RenameFilesInDeviceFolders(const std::string& dataFolder, TStrings& log) {
    log.Append(kFolderFilesHeading);
    std::int32_t found = 0;
    std::int32_t renamed = 0;
    // Searches every numbered 7-character folder, both those renamed in step one and any that
    // already had 7-digit names.
    ForEachNumberedFolder(dataFolder, 7, [&](const std::string&, std::int32_t number) {
        if (number >= 1 && number <= 9999999) RenameFolderFiles(dataFolder, number, log, found, renamed);
    });
    AppendSummary(log, CountedEntries::Files, found, renamed);
}

void MoveDataFolderFiles(const std::string& dataFolder, TStrings& log) {
    log.Append(kDataFolderFilesHeading);
    std::int32_t found = 0;
    std::int32_t renamed = 0;
    platform::FileSearch search;
    platform::TSearchRec entry;
    // The mask excludes folders, and ParseOldFileName skips every file whose name is not legacy.
    if (search.FindFirst(dataFolder + "*.*", kAllFilesMask, entry)) {
        do {
            std::int32_t serial = 0;
            platform::TDateTime dateTime = 0;
            bool dateOnly = false;
            int extensionIndex = 0;
            if (!ParseOldFileName(entry.Name, serial, dateTime, dateOnly, extensionIndex)) continue;
            ++found;
            const std::string deviceFolder = SevenDigitName(serial);
            const std::string target =
                deviceFolder + "\\" + CurrentDayFileName(serial, dateTime, dateOnly, extensionIndex);
            // A folder that cannot be made shows as the failed move below.
            if (!platform::DirectoryExists(dataFolder + deviceFolder)) platform::CreateDir(dataFolder + deviceFolder);
            // If the target already exists the move fails, and the file stays in the data folder,
            // counted as found but not renamed.
            if (platform::RenameFile(dataFolder + entry.Name, dataFolder + target)) {
                ++renamed;
                log.Append(entry.Name + kRenamedArrow + target);
            } else {
                log.Append(entry.Name + kFileNotRenamed);
            }
        } while (search.FindNext(entry));
        search.FindClose();
    }
    AppendSummary(log, CountedEntries::Files, found, renamed);
}

}  // namespace

// Searches the real file system; the overload below takes any FolderSearch, so its loop can run
// without folders on disk.
void RenameFolderFiles(const std::string& dataFolder, std::int32_t number, TStrings& log, std::int32_t& found,
                       std::int32_t& renamed) {
    FileSystemFolderSearch search;
    RenameFolderFiles(dataFolder, number, log, found, renamed, search);
}

void RenameFolderFiles(const std::string& dataFolder, std::int32_t number, TStrings& log, std::int32_t& found,
                       std::int32_t& renamed, FolderSearch& search) {
    const std::string deviceName = SevenDigitName(number);
    const std::string folder = dataFolder + deviceName + "\\";
    platform::TSearchRec entry;
    // found and renamed are added to rather than reset, so step two sums them over all folders
    // into one summary.
    if (!search.FindFirst(folder + "*.*", kAllFilesMask, entry)) return;
    do {
        std::int32_t serial = 0;
        platform::TDateTime dateTime = 0;
        bool dateOnly = false;
        int extensionIndex = 0;
        // A legacy file whose serial differs from the folder's number is neither counted nor
        // renamed.
        if (!ParseOldFileName(entry.Name, serial, dateTime, dateOnly, extensionIndex) || serial != number) continue;
        ++found;
        const std::string newName = CurrentDayFileName(serial, dateTime, dateOnly, extensionIndex);
        if (platform::RenameFile(folder + entry.Name, folder + newName)) {
            ++renamed;
            log.Append(deviceName + "\\" + entry.Name + kRenamedArrow + deviceName + "\\" + newName);
        } else {
            log.Append(deviceName + "\\" + entry.Name + kFileNotRenamed);
        }
    } while (search.FindNext(entry));
}

// Step two looks only in 7-digit folders, so it must follow step one, which gives the 5-digit
// folders those names.
void ConvertDataFolder(const std::string& dataFolder, TStrings& log) {
    RenameDeviceFolders(dataFolder, log);
    RenameFilesInDeviceFolders(dataFolder, log);
    MoveDataFolderFiles(dataFolder, log);
}
