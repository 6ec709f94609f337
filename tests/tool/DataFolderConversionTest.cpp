/*
 * Tests ConvertDataFolder and RenameFolderFiles on a real data folder built in a StoreFixture. A
 * conversion runs three steps, each logged under its own heading. First, five-character legacy
 * device folders get seven-digit names; then legacy day files inside device folders get their
 * current names; last, legacy day files lying in the data folder itself move into a device folder
 * made for them. Tests compare the whole log built by Log, or, where the file system's listing
 * order matters, the sorted entries from SplitSteps. The expected file maps pair each file's
 * current path with the path it was created at, so they show where every file went.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "LineList.h"
#include "StoreFixture.h"
#include "platform/FileSearch.h"
#include "platform/Handle.h"
#include "support/Facilities.h"
#include "tool/DataFolderConversion.h"

namespace {

using Lines = std::vector<std::string>;
using FileMap = std::map<std::string, std::string>;

// The three step headings. The last two begin with CR LF, so each later step is set off by a blank
// line, and SplitSteps matches these exact strings to find where each step begins.
const std::string kFoldersHeading = "Переименование папок…";
const std::string kFolderFilesHeading = "\r\nПереименование файлов в папках…";
const std::string kDataFolderFilesHeading = "\r\nПереименование файлов в Data-папке…";
// The summary lines a step writes when it found nothing of its kind to convert.
const std::string kNoFolders = "Нет папок для преобразования";
const std::string kNoFiles = "Нет файлов для преобразования";

// Builds a whole expected log: each heading followed by that step's lines, in the order the steps
// run.
Lines Log(const Lines& folders, const Lines& folderFiles, const Lines& dataFolderFiles) {
    Lines log{kFoldersHeading};
    log.insert(log.end(), folders.begin(), folders.end());
    log.push_back(kFolderFilesHeading);
    log.insert(log.end(), folderFiles.begin(), folderFiles.end());
    log.push_back(kDataFolderFilesHeading);
    log.insert(log.end(), dataFolderFiles.begin(), dataFolderFiles.end());
    return log;
}

// Runs one conversion on the store's data folder and returns what it logged, one entry per line.
Lines Convert(const StoreFixture& store) {
    LineList log;
    ConvertDataFolder(store.DataPath(), log);
    return log.lines;
}

// The lines of each step after its heading, the entry lines sorted: a folder search gives its
// entries in the file system's order.
struct StepLines {
    // Indexed by step: 0 for folders, 1 for files in device folders, 2 for files in the data
    // folder itself.
    Lines entries[3];
    Lines summaries[3];
};

StepLines SplitSteps(const Lines& log) {
    StepLines steps;
    // Stays -1 until the first heading, so a stray line before it is reported as a failure instead
    // of indexing the arrays at -1.
    int step = -1;
    for (const std::string& line : log) {
        if (line == kFoldersHeading || line == kFolderFilesHeading || line == kDataFolderFilesHeading) {
            ++step;
            continue;
        }
        if (step < 0) {
            ADD_FAILURE() << "line before the first heading: " << line;
            continue;
        }
        // A line is a summary if it starts with one of the summary openings; every other line is
        // an entry. rfind from position 0 only tests for a prefix.
        const bool summary = line.rfind("Переименован", 0) == 0 || line.rfind("Не переименован", 0) == 0 ||
                             line.rfind("Нет ", 0) == 0;
        (summary ? steps.summaries : steps.entries)[step].push_back(line);
    }
    // Three headings take step from -1 to 2.
    EXPECT_EQ(step, 2) << "three headings";
    // Only entries are sorted. Summaries keep their order, so the renamed line still comes before
    // the not-renamed one.
    for (Lines& entries : steps.entries) std::sort(entries.begin(), entries.end());
    return steps;
}

// With an empty data folder, each step logs only its nothing-to-convert line and no file appears.
TEST(ConvertDataFolderTest, AnEmptyDataFolderHasNothingToConvert) {
    StoreFixture store;
    EXPECT_EQ(Convert(store), Log({kNoFolders}, {kNoFiles}, {kNoFiles}));
    EXPECT_TRUE(store.Files().empty());
}

// The folder step runs first, so the file step sees the file under the folder's new name. The date
// 010203 (day, month, year) becomes 030201 (year first), and the serial 12345 is padded to
// 0012345.
TEST(ConvertDataFolderTest, ALegacyFolderIsRenamedAndThenItsFiles) {
    StoreFixture store;
    store.Folder("12345");
    store.File("12345\\12345-010203.bin");
    EXPECT_EQ(Convert(store), Log({"[12345] -> [0012345]", "Переименована 1 папка"},
                                  {"0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin", "Переименован 1 файл"},
                                  {kNoFiles}));
    EXPECT_EQ(store.Files(), (FileMap{{"0012345\\0012345-030201.bin", "12345\\12345-010203.bin"}}));
}

// The legacy folder is not renamed because its seven-digit name is taken; it counts as found but
// not renamed, and its file stays in it. The file already inside 0012345 is still renamed by the
// second step.
TEST(ConvertDataFolderTest, AFolderBesideItsSevenDigitTwinStaysWithItsFiles) {
    StoreFixture store;
    store.Folder("12345");
    store.File("12345\\12345-010203.bin");
    store.Folder("0012345");
    store.File("0012345\\12345-020203.bin");
    EXPECT_EQ(Convert(store),
              Log({"[12345] - не переименована", "Переименовано 0 папок", "Не переименована 1 папка"},
                  {"0012345\\12345-020203.bin -> 0012345\\0012345-030202.bin", "Переименован 1 файл"}, {kNoFiles}));
    EXPECT_EQ(store.Files(), (FileMap{{"12345\\12345-010203.bin", "12345\\12345-010203.bin"},
                                      {"0012345\\0012345-030202.bin", "0012345\\12345-020203.bin"}}));
}

// The device folder 0012345 is created for the loose file, which moves into it under its current
// name.
TEST(ConvertDataFolderTest, AFileInTheDataFolderMovesIntoTheDeviceFolderItCreates) {
    StoreFixture store;
    store.File("12345-010203.bin");
    EXPECT_EQ(Convert(store), Log({kNoFolders}, {kNoFiles},
                                  {"12345-010203.bin -> 0012345\\0012345-030201.bin", "Переименован 1 файл"}));
    EXPECT_EQ(store.Files(), (FileMap{{"0012345\\0012345-030201.bin", "12345-010203.bin"}}));
}

// A file already at the target path blocks the move. The source stays where it is and counts as
// not renamed, and nothing on disk changes.
TEST(ConvertDataFolderTest, AFileWhoseTargetExistsStaysWhereItIs) {
    StoreFixture store;
    store.File("12345-010203.bin");
    store.Folder("0012345");
    store.File("0012345\\0012345-030201.bin");
    const FileMap before = store.Files();
    EXPECT_EQ(Convert(store), Log({kNoFolders}, {kNoFiles},
                                  {"12345-010203.bin - не переименован", "Переименовано 0 файлов",
                                   "Не переименован 1 файл"}));
    EXPECT_EQ(store.Files(), before);
}

// A plain file with the device folder's name keeps the folder from being made, so the move fails
// and is counted that way.
TEST(ConvertDataFolderTest, AFileWhoseDeviceFolderCannotBeMadeStaysWhereItIs) {
    StoreFixture store;
    store.File("12345-010203.bin");
    store.File("0012345");  // a file where the device folder should be
    const FileMap before = store.Files();
    EXPECT_EQ(Convert(store), Log({kNoFolders}, {kNoFiles},
                                  {"12345-010203.bin - не переименован", "Переименовано 0 файлов",
                                   "Не переименован 1 файл"}));
    EXPECT_EQ(store.Files(), before);
}

// The existing upper-case .BIN name stands in the way of the lower-case .bin target. The legacy
// file is not renamed, and both files are left as they were.
TEST(ConvertDataFolderTest, ATargetInAnotherLetterCaseIsNotReplaced) {
    StoreFixture store;
    store.Folder("0012345");
    store.File("0012345\\12345-010203.bin");
    store.File("0012345\\0012345-030201.BIN");
    const FileMap before = store.Files();
    EXPECT_EQ(Convert(store), Log({kNoFolders},
                                  {"0012345\\12345-010203.bin - не переименован", "Переименовано 0 файлов",
                                   "Не переименован 1 файл"},
                                  {kNoFiles}));
    EXPECT_EQ(store.Files(), before);
}

// How a case's entry is made in the data folder: as a plain, hidden or system folder, or as a
// file.
enum class EntryKind { Folder, HiddenFolder, SystemFolder, PlainFile };

// One data-folder entry, the folder step's expected lines, and the name the entry should have
// afterwards.
struct EntryCase {
    const char* name;
    EntryKind kind;
    Lines folderStep;     // the lines of step 1 after its heading
    const char* nameAfter;
};

class DataFolderEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DataFolderEntryTest, OnlyFiveCharacterNumbersFrom1To99999AreLegacyFolders) {
    const EntryCase& c = GetParam();
    StoreFixture store;
    switch (c.kind) {
    case EntryKind::Folder: store.Folder(c.name); break;
    case EntryKind::HiddenFolder: store.Folder(c.name, FILE_ATTRIBUTE_HIDDEN); break;
    case EntryKind::SystemFolder: store.Folder(c.name, FILE_ATTRIBUTE_SYSTEM); break;
    case EntryKind::PlainFile: store.File(c.name); break;
    }
    // The attribute this case depends on, or 0 when it depends on none.
    const DWORD attribute = c.kind == EntryKind::HiddenFolder   ? FILE_ATTRIBUTE_HIDDEN
                            : c.kind == EntryKind::SystemFolder ? FILE_ATTRIBUTE_SYSTEM
                                                                : 0;
    // A hidden or system case only tests something if the attribute actually stuck, so the case
    // first requires that the store keeps it.
    if (attribute != 0) REQUIRE_FACILITY(store.KeepsAttribute(c.name, attribute), "this file system keeps no DOS attributes");
    EXPECT_EQ(Convert(store), Log(c.folderStep, {kNoFiles}, {kNoFiles})) << "[" << c.name << "]";
    EXPECT_TRUE(store.Exists(c.nameAfter)) << c.nameAfter;
    // When the entry was renamed, its old name must also be gone.
    if (std::string(c.name) != c.nameAfter) {
        EXPECT_FALSE(store.Exists(c.name));
    }
    const std::vector<std::string> folders = store.Folders();
    // A folder case leaves exactly one folder, renamed or not. A plain file must not have been
    // turned into a folder.
    EXPECT_EQ(folders.size(), c.kind == EntryKind::PlainFile ? 0u : 1u);
}

// A leading blank or plus sign is read as part of the number, so " 1234" and "+1234" both become
// 0001234. A minus sign, 00000, letters, a wrong length, an inner blank, a hidden or system
// folder, a plain file and a folder with a day-file name are all left alone.
INSTANTIATE_TEST_SUITE_P(
    Entries, DataFolderEntryTest,
    ::testing::Values(
        EntryCase{"12345", EntryKind::Folder, {"[12345] -> [0012345]", "Переименована 1 папка"}, "0012345"},
        EntryCase{"00001", EntryKind::Folder, {"[00001] -> [0000001]", "Переименована 1 папка"}, "0000001"},
        EntryCase{"99999", EntryKind::Folder, {"[99999] -> [0099999]", "Переименована 1 папка"}, "0099999"},
        EntryCase{" 1234", EntryKind::Folder, {"[ 1234] -> [0001234]", "Переименована 1 папка"}, "0001234"},
        EntryCase{"+1234", EntryKind::Folder, {"[+1234] -> [0001234]", "Переименована 1 папка"}, "0001234"},
        EntryCase{"-1234", EntryKind::Folder, {kNoFolders}, "-1234"},
        EntryCase{"00000", EntryKind::Folder, {kNoFolders}, "00000"},
        EntryCase{"abcde", EntryKind::Folder, {kNoFolders}, "abcde"},
        EntryCase{"1234", EntryKind::Folder, {kNoFolders}, "1234"},
        EntryCase{"123456", EntryKind::Folder, {kNoFolders}, "123456"},
        EntryCase{"12 45", EntryKind::Folder, {kNoFolders}, "12 45"},
        EntryCase{"12345", EntryKind::HiddenFolder, {kNoFolders}, "12345"},
        EntryCase{"12345", EntryKind::SystemFolder, {kNoFolders}, "12345"},
        EntryCase{"12345", EntryKind::PlainFile, {kNoFolders}, "12345"},
        EntryCase{"12345-010203.bin", EntryKind::Folder, {kNoFolders}, "12345-010203.bin"}));

// One file placed in the device folder 0012345, its attributes, the one line expected from the
// renaming, and its name afterwards.
struct FolderFileCase {
    const char* name;
    DWORD attributes;
    const char* line;  // null: no line, nothing counted
    const char* nameAfter;
};

class RenameFolderFilesTest : public ::testing::TestWithParam<FolderFileCase> {};

TEST_P(RenameFolderFilesTest, RenamesOnlyTheLegacyDayFilesOfItsDevice) {
    const FolderFileCase& c = GetParam();
    StoreFixture store;
    store.Folder("0012345");
    const std::string name = std::string("0012345\\") + c.name;
    store.File(name, c.attributes);
    LineList log;
    // The counters start non-zero to show that RenameFolderFiles adds to them instead of resetting
    // them. A taken file raises found from 3 to 4 and renamed from 2 to 3.
    std::int32_t found = 3, renamed = 2;
    RenameFolderFiles(store.DataPath(), 12345, log, found, renamed);
    EXPECT_EQ(log.lines, c.line ? Lines{c.line} : Lines{});
    EXPECT_EQ(found, c.line ? 4 : 3);
    EXPECT_EQ(renamed, c.line ? 3 : 2);
    const std::string after = std::string("0012345\\") + c.nameAfter;
    EXPECT_EQ(store.Files(), (FileMap{{after, name}}));
    // A renamed hidden, system or read-only file must keep that attribute under its new name.
    if (c.attributes != 0) {
        EXPECT_EQ(::GetFileAttributesA((store.DataPath() + after).c_str()) & c.attributes, c.attributes);
    }
}

// The new name lowers the extension's letter case, and hidden, system and read-only files are
// still taken. Left alone, with no line, are another device's serial, a name already current, an
// impossible date such as 29 February of year 01, and a file that is not a day file.
INSTANTIATE_TEST_SUITE_P(
    Files, RenameFolderFilesTest,
    ::testing::Values(
        FolderFileCase{"12345-010203.bin", 0, "0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin",
                       "0012345-030201.bin"},
        FolderFileCase{"12345-010203-143005.SBIN", 0,
                       "0012345\\12345-010203-143005.SBIN -> 0012345\\0012345-030201-143005.sbin",
                       "0012345-030201-143005.sbin"},
        FolderFileCase{"12345-311299.Route", 0, "0012345\\12345-311299.Route -> 0012345\\0012345-991231.route",
                       "0012345-991231.route"},
        FolderFileCase{"12345-010203.log", FILE_ATTRIBUTE_HIDDEN,
                       "0012345\\12345-010203.log -> 0012345\\0012345-030201.log", "0012345-030201.log"},
        FolderFileCase{"12345-010203.sbin", FILE_ATTRIBUTE_SYSTEM,
                       "0012345\\12345-010203.sbin -> 0012345\\0012345-030201.sbin", "0012345-030201.sbin"},
        FolderFileCase{"12345-010203.bin", FILE_ATTRIBUTE_READONLY,
                       "0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin", "0012345-030201.bin"},
        FolderFileCase{"54321-010203.bin", 0, nullptr, "54321-010203.bin"},
        FolderFileCase{"0012345-030201.bin", 0, nullptr, "0012345-030201.bin"},
        FolderFileCase{"12345-290201.bin", 0, nullptr, "12345-290201.bin"},
        FolderFileCase{"notes.txt", 0, nullptr, "notes.txt"}));

// Runs the renaming for the device and expects it to take nothing and change nothing.
void ExpectNothingTaken(const StoreFixture& store, std::int32_t number) {
    // Takes a snapshot of files and folders first, so any change made by the renaming shows up in
    // the comparison.
    const FileMap files = store.Files();
    const std::vector<std::string> folders = store.Folders();
    LineList log;
    std::int32_t found = 0, renamed = 0;
    RenameFolderFiles(store.DataPath(), number, log, found, renamed);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(found, 0);
    EXPECT_EQ(renamed, 0);
    EXPECT_EQ(store.Files(), files);
    EXPECT_EQ(store.Folders(), folders);
}

// A subfolder carrying a legacy day-file name is not taken, so the renaming must pass over
// folders.
TEST(RenameFolderFilesTest, NeverTakesASubfolder) {
    StoreFixture store;
    store.Folder("0012345");
    store.Folder("0012345\\12345-010203.bin");
    ASSERT_EQ(store.Folders(), (std::vector<std::string>{"0012345", "0012345\\12345-010203.bin"}));
    ExpectNothingTaken(store, 12345);
}

// Device 100000 has six digits, so no five-character legacy name can belong to it.
// 10000-010203.bin names device 10000 and stays.
TEST(RenameFolderFilesTest, AFolderOfSixDigitsHasNoLegacyFilesOfItsDevice) {
    StoreFixture store;
    store.Folder("0100000");
    store.File("0100000\\10000-010203.bin");
    ASSERT_EQ(store.Files(), (FileMap{{"0100000\\10000-010203.bin", "0100000\\10000-010203.bin"}}));
    ExpectNothingTaken(store, 100000);
}

// There is no folder 0012345; the call must neither log, count nor create anything.
TEST(RenameFolderFilesTest, AMissingFolderGivesNothing) {
    StoreFixture store;
    ExpectNothingTaken(store, 12345);
}

// The current name already exists, so the legacy file is found but not renamed.
TEST(RenameFolderFilesTest, ALegacyFileBesideItsCurrentNameStays) {
    StoreFixture store;
    store.Folder("0012345");
    store.File("0012345\\12345-010203.bin");
    store.File("0012345\\0012345-030201.bin");
    const FileMap before = store.Files();
    LineList log;
    std::int32_t found = 0, renamed = 0;
    RenameFolderFiles(store.DataPath(), 12345, log, found, renamed);
    EXPECT_EQ(log.lines, Lines{"0012345\\12345-010203.bin - не переименован"});
    EXPECT_EQ(found, 1);
    EXPECT_EQ(renamed, 0);
    EXPECT_EQ(store.Files(), before);
}

// 01234-010203.bin and 1234-010203.binx both parse as device 1234 with the same date and
// extension, so both map to 0001234-030201.bin. Whichever is met second finds that name taken.
TEST(RenameFolderFilesTest, OfTwoLegacyNamesForOneNewNameOnlyTheFirstIsRenamed) {
    StoreFixture store;
    store.Folder("0001234");
    store.File("0001234\\01234-010203.bin");
    store.File("0001234\\1234-010203.binx");
    LineList log;
    std::int32_t found = 0, renamed = 0;
    RenameFolderFiles(store.DataPath(), 1234, log, found, renamed);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(renamed, 1);
    ASSERT_EQ(log.lines.size(), 2u);
    // Whichever the search gave first took the name; the other kept its own.
    const bool firstWasBin = log.lines[0] == "0001234\\01234-010203.bin -> 0001234\\0001234-030201.bin";
    const std::string winner = firstWasBin ? "0001234\\01234-010203.bin" : "0001234\\1234-010203.binx";
    const std::string loser = firstWasBin ? "0001234\\1234-010203.binx" : "0001234\\01234-010203.bin";
    EXPECT_EQ(log.lines[0], winner + " -> 0001234\\0001234-030201.bin");
    EXPECT_EQ(log.lines[1], loser + " - не переименован");
    // Only the winner moved; the loser keeps its own name.
    EXPECT_EQ(store.Files(), (FileMap{{"0001234\\0001234-030201.bin", winner}, {loser, loser}}));
}

// The folder's search as a file system may give it while its entries are renamed: a file that
// appeared since the search began (a renamed file under its new name) comes back once more, right
// after the entry the caller was given last.
class ReplayingSearch : public FolderSearch {
public:
    // Records the folder part of the pattern, and the names present before the real search starts,
    // so FindNext can tell which names appeared later.
    bool FindFirst(const std::string& pattern, DWORD attributeMask, platform::TSearchRec& found) override {
        // rfind finds the last backslash, and keeping it leaves folder_ ready to be joined with a
        // bare name.
        folder_ = pattern.substr(0, pattern.rfind('\\') + 1);
        attributeMask_ = attributeMask;
        atStart_ = FileNames();
        return search_.FindFirst(pattern, attributeMask, found);
    }
    // Before each real step, lists the folder again and hands out one name that was absent at the
    // start and not yet replayed. Only when no such name is left does it go on with the real
    // search.
    bool FindNext(platform::TSearchRec& found) override {
        for (const std::string& name : FileNames()) {
            if (atStart_.count(name) != 0 || replayed.count(name) != 0) continue;
            replayed.insert(name);
            // The record is reset so that no field of the previous entry carries over; only Name
            // and Attr are filled in.
            found = platform::TSearchRec{};
            found.Name = name;
            found.Attr = ::GetFileAttributesA((folder_ + name).c_str());
            return true;
        }
        return search_.FindNext(found);
    }

    // Every name handed back out of turn, kept for the test to check.
    std::set<std::string> replayed;

private:
    // A full listing of the folder, using the same attribute mask as the search under test.
    std::set<std::string> FileNames() const {
        std::set<std::string> names;
        platform::FileSearch listing;
        platform::TSearchRec entry;
        if (listing.FindFirst(folder_ + "*", attributeMask_, entry)) {
            do names.insert(entry.Name);
            while (listing.FindNext(entry));
        }
        return names;
    }

    // The real search, which supplies the ordinary entries.
    FileSystemFolderSearch search_;
    std::string folder_;
    DWORD attributeMask_ = 0;
    std::set<std::string> atStart_;
};

// Each of the three renames creates a new name, which the replaying search hands back.
// RenameFolderFiles must skip every such name, so the counts stay at 3 and the log has one line
// per original file.
TEST(RenameFolderFilesTest, AFileMetAgainUnderItsNewNameIsSkipped) {
    StoreFixture store;
    store.Folder("0012345");
    store.File("0012345\\12345-010203.bin");
    store.File("0012345\\12345-020203.log");
    store.File("0012345\\12345-030203-143005.sbin");
    LineList log;
    std::int32_t found = 0, renamed = 0;
    ReplayingSearch search;
    RenameFolderFiles(store.DataPath(), 12345, log, found, renamed, search);

    const std::set<std::string> newNames{"0012345-030201.bin", "0012345-030202.log", "0012345-030203-143005.sbin"};
    EXPECT_EQ(search.replayed, newNames) << "every new name was met again";
    EXPECT_EQ(found, 3);
    EXPECT_EQ(renamed, 3);
    // Sorted because the real search decides the order.
    std::sort(log.lines.begin(), log.lines.end());
    EXPECT_EQ(log.lines, (Lines{"0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin",
                                "0012345\\12345-020203.log -> 0012345\\0012345-030202.log",
                                "0012345\\12345-030203-143005.sbin -> 0012345\\0012345-030203-143005.sbin"}));
    EXPECT_EQ(store.Files(), (FileMap{{"0012345\\0012345-030201.bin", "0012345\\12345-010203.bin"},
                                      {"0012345\\0012345-030202.log", "0012345\\12345-020203.log"},
                                      {"0012345\\0012345-030203-143005.sbin", "0012345\\12345-030203-143005.sbin"}}));
}

// Holding one file open makes the first run fail on it. That run still renames the folder and the
// other file, moves the loose .sbin file and leaves readme.txt. Once the handle is closed, a
// second run finds only the failed file and renames it, and a third run finds nothing.
TEST(ConvertDataFolderTest, AFailedRenameIsTriedAgainByTheNextRunWhichFindsNothingElse) {
    StoreFixture store;
    store.Folder("12345");
    store.File("12345\\12345-010203.bin");
    store.File("12345\\12345-020203.bin");
    store.File("54321-010203-101010.sbin");
    store.File("readme.txt");
    // A file held open by someone else cannot be renamed.
    platform::KernelHandle held(::CreateFileA((store.DataPath() + "12345\\12345-020203.bin").c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                              nullptr));
    // Without the open handle, the first run would rename every file and the expectations below
    // would not hold.
    ASSERT_TRUE(held);

    // Split and sorted, because the order of entries within a step follows the file system.
    StepLines first = SplitSteps(Convert(store));
    EXPECT_EQ(first.entries[0], Lines{"[12345] -> [0012345]"});
    EXPECT_EQ(first.entries[1], (Lines{"0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin",
                                       "0012345\\12345-020203.bin - не переименован"}));
    // A step with a failure logs both summary lines, the renamed count first.
    EXPECT_EQ(first.summaries[1], (Lines{"Переименован 1 файл", "Не переименован 1 файл"}));
    EXPECT_EQ(first.entries[2], Lines{"54321-010203-101010.sbin -> 0054321\\0054321-030201-101010.sbin"});
    EXPECT_EQ(store.Files(), (FileMap{{"0012345\\0012345-030201.bin", "12345\\12345-010203.bin"},
                                      {"0012345\\12345-020203.bin", "12345\\12345-020203.bin"},
                                      {"0054321\\0054321-030201-101010.sbin", "54321-010203-101010.sbin"},
                                      {"readme.txt", "readme.txt"}}));

    // Closing the handle frees the file for the next run.
    held.reset();
    EXPECT_EQ(Convert(store), Log({kNoFolders},
                                  {"0012345\\12345-020203.bin -> 0012345\\0012345-030202.bin", "Переименован 1 файл"},
                                  {kNoFiles}));
    EXPECT_EQ(Convert(store), Log({kNoFolders}, {kNoFiles}, {kNoFiles}));
    EXPECT_EQ(store.Files(), (FileMap{{"0012345\\0012345-030201.bin", "12345\\12345-010203.bin"},
                                      {"0012345\\0012345-030202.bin", "12345\\12345-020203.bin"},
                                      {"0054321\\0054321-030201-101010.sbin", "54321-010203-101010.sbin"},
                                      {"readme.txt", "readme.txt"}}));
}

// 21 folders and 22 loose files give counts whose endings differ: 21 takes the singular form and
// 22 another. The date 150607 becomes 070615 in every new name.
TEST(ConvertDataFolderTest, CountsManyFoldersAndFiles) {
    StoreFixture store;
    Lines folderLines, fileLines, movedLines;
    FileMap expected;
    for (int serial = 10001; serial <= 10021; ++serial) {
        const std::string folder = std::to_string(serial);
        const std::string file = folder + "-150607.bin";
        store.Folder(folder);
        store.File(folder + "\\" + file);
        // Every serial here has five digits, so prefixing two zeros gives the seven-digit name:
        // 10001 becomes 0010001.
        folderLines.push_back("[" + folder + "] -> [00" + folder + "]");
        fileLines.push_back("00" + folder + "\\" + file + " -> 00" + folder + "\\00" + folder + "-070615.bin");
        expected["00" + folder + "\\00" + folder + "-070615.bin"] = folder + "\\" + file;
    }
    for (int serial = 20001; serial <= 20022; ++serial) {
        const std::string file = std::to_string(serial) + "-150607-000001.sbin";
        const std::string target = "00" + std::to_string(serial) + "\\00" + std::to_string(serial) + "-070615-000001.sbin";
        store.File(file);
        movedLines.push_back(file + " -> " + target);
        expected[target] = file;
    }
    // Sorted to match SplitSteps, which sorts the entries it returns.
    std::sort(folderLines.begin(), folderLines.end());
    std::sort(fileLines.begin(), fileLines.end());
    std::sort(movedLines.begin(), movedLines.end());

    const StepLines steps = SplitSteps(Convert(store));
    EXPECT_EQ(steps.entries[0], folderLines);
    EXPECT_EQ(steps.summaries[0], Lines{"Переименована 21 папка"});
    EXPECT_EQ(steps.entries[1], fileLines);
    EXPECT_EQ(steps.summaries[1], Lines{"Переименован 21 файл"});
    EXPECT_EQ(steps.entries[2], movedLines);
    EXPECT_EQ(steps.summaries[2], Lines{"Переименовано 22 файла"});
    EXPECT_EQ(store.Files(), expected);
}

}  // namespace
