/*
 * Checks the platform file-system helpers against a real temporary folder: path splitting,
 * trailing backslash removal, folder creation, renaming, and the FileSearch loop with attribute
 * masks. Each test builds its own files in a TempFolder and calls the helper. It then checks both
 * the return value and what is on disk afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

using testing_support::PathExists;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

TEST(FileSystemTest, ExtractFilePathKeepsTheLastBackslashOrColon) {
    EXPECT_EQ(platform::ExtractFilePath("C:\\Svc\\Harvelo.exe"), "C:\\Svc\\");
    EXPECT_EQ(platform::ExtractFilePath("C:\\Harvelo.exe"), "C:\\");
    // With no backslash, the drive colon ends the path.
    EXPECT_EQ(platform::ExtractFilePath("C:Harvelo.exe"), "C:");
    EXPECT_EQ(platform::ExtractFilePath("Harvelo.exe"), "");
    // For a UNC path the last backslash still decides, so the share stays in the folder part.
    EXPECT_EQ(platform::ExtractFilePath("\\\\host\\share\\x"), "\\\\host\\share\\");
}

TEST(FileSystemTest, ExcludeTrailingBackslashesRemovesEveryOne) {
    EXPECT_EQ(platform::ExcludeTrailingBackslashes("C:\\Data\\\\"), "C:\\Data");
    // Even the root backslash is removed, leaving only the drive.
    EXPECT_EQ(platform::ExcludeTrailingBackslashes("C:\\"), "C:");
    EXPECT_EQ(platform::ExcludeTrailingBackslashes("\\\\\\"), "");
    EXPECT_EQ(platform::ExcludeTrailingBackslashes("C:\\Data"), "C:\\Data");
}

TEST(FileSystemTest, ForceDirectoriesMakesEveryMissingLevel) {
    TempFolder folder;
    const std::string deep = folder / "a\\b\\c\\";
    EXPECT_TRUE(platform::ForceDirectories(deep));
    EXPECT_TRUE(platform::DirectoryExists(folder / "a\\b\\c"));
    // Calling it again on an existing path still returns true, unlike CreateDir.
    EXPECT_TRUE(platform::ForceDirectories(deep)) << "an existing folder counts as made";
    EXPECT_FALSE(platform::CreateDir(folder / "a")) << "CreateDir fails on an existing folder";
    EXPECT_FALSE(platform::CreateDir(folder / "x\\y")) << "CreateDir makes one level only";
    WriteFileBytes(folder / "file", "x");
    EXPECT_FALSE(platform::DirectoryExists(folder / "file"));
    EXPECT_TRUE(platform::FileExists(folder / "file"));
    // Fails when a level of the path is a file rather than a folder.
    EXPECT_FALSE(platform::ForceDirectories(folder / "file\\sub"));
}

TEST(FileSystemTest, RenameFileMovesButNeverReplaces) {
    TempFolder folder;
    WriteFileBytes(folder / "a", "first");
    WriteFileBytes(folder / "b", "second");
    // The target exists, so the rename fails and the target keeps its content.
    EXPECT_FALSE(platform::RenameFile(folder / "a", folder / "b"));
    EXPECT_EQ(testing_support::ReadFileBytes(folder / "b"), "second");
    ASSERT_TRUE(platform::CreateDir(folder / "sub"));
    EXPECT_TRUE(platform::RenameFile(folder / "a", folder / "sub\\a2"));
    EXPECT_EQ(testing_support::ReadFileBytes(folder / "sub\\a2"), "first");
    // Folders can be renamed too, and their contents move with them.
    EXPECT_TRUE(platform::RenameFile(folder / "sub", folder / "moved"));
    EXPECT_TRUE(PathExists(folder / "moved\\a2"));
}

std::set<std::string> Search(const std::string& pattern, DWORD mask) {
    std::set<std::string> names;
    platform::FileSearch search;
    platform::TSearchRec found;
    // FindFirst starts the search and FindNext goes on from it. The loop stops at the first false,
    // so a search that finds nothing returns an empty set.
    for (bool more = search.FindFirst(pattern, mask, found); more; more = search.FindNext(found)) {
        names.insert(found.Name);
    }
    return names;
}

struct MaskCase {
    DWORD mask;
    std::set<std::string> names;
};

class FileSearchMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FileSearchMaskTest, ReturnsAnEntryUnlessItCarriesHiddenSystemOrFolderThatTheMaskLacks) {
    TempFolder folder;
    WriteFileBytes(folder / "plain", "1");
    WriteFileBytes(folder / "readonly", "1");
    WriteFileBytes(folder / "hidden", "1");
    WriteFileBytes(folder / "system", "1");
    ::SetFileAttributesA((folder / "readonly").c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesA((folder / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA((folder / "system").c_str(), FILE_ATTRIBUTE_SYSTEM);
    platform::CreateDir(folder / "dir");
    platform::CreateDir(folder / "hiddendir");
    ::SetFileAttributesA((folder / "hiddendir").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);

    // The pattern lists every entry, the dot entries included. Those are removed so each case
    // compares only the created names.
    std::set<std::string> names = Search(folder / "*.*", GetParam().mask);
    names.erase(".");
    names.erase("..");
    // Uses EXPECT rather than ASSERT, so the read-only attribute below is still cleared and the
    // folder can be removed.
    EXPECT_EQ(names, GetParam().names);
    ::SetFileAttributesA((folder / "readonly").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The plain and read-only files come back under every mask. The hidden and system files are
// dropped only by 0x10. The folders appear only with 0x1FF and 0x10, and 0x10 leaves out hiddendir
// because it is also hidden.
INSTANTIATE_TEST_SUITE_P(
    Masks, FileSearchMaskTest,
    ::testing::Values(MaskCase{0x1FF, {"plain", "readonly", "hidden", "system", "dir", "hiddendir"}},
                      MaskCase{0x1EF, {"plain", "readonly", "hidden", "system"}},
                      MaskCase{0x2F, {"plain", "readonly", "hidden", "system"}},
                      MaskCase{0x10, {"plain", "readonly", "dir"}}));

TEST(FileSearchTest, ReportsSizesAndNothingForAMissingFolder) {
    TempFolder folder;
    WriteFileBytes(folder / "f.bin", std::string(1234, 'x'));
    platform::FileSearch search;
    platform::TSearchRec found;
    // Mask 0x1EF returns a plain file.
    ASSERT_TRUE(search.FindFirst(folder / "*.bin", 0x1EF, found));
    EXPECT_EQ(found.Name, "f.bin");
    EXPECT_EQ(found.Size, 1234u);
    EXPECT_FALSE(search.FindNext(found));

    platform::FileSearch missing;
    // A pattern in a folder that does not exist finds nothing. FindNext after a failed FindFirst
    // also returns false.
    EXPECT_FALSE(missing.FindFirst(folder / "nowhere\\*.*", 0x1FF, found));
    EXPECT_FALSE(missing.FindNext(found));
}

}  // namespace
