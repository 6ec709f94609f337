/*
 * Tests TDayFileWriter, which writes the blocks of a parsed reply into day files under a data
 * folder, one folder per device, and logs a line per block through a callback. Each test builds a
 * reply of type 2 for device 12345, parses its table and calls BeginReply, then writes with a
 * received count and checks the files on disk, the logged lines and the items' Written flags. A
 * block is appended only where its Start equals the file's present size; a file, folder or date
 * the writer cannot use makes the block fail and leaves the disk as it was. The last tests check
 * FormatBlockLine, the logged line with its grouped byte count.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "ReplyBytes.h"
#include "client/BlockLogLine.h"
#include "client/DayFileWriter.h"
#include "client/ReplyTable.h"
#include "platform/Handle.h"
#include "platform/RegionalSettings.h"
#include "support/TestSupport.h"

namespace {

using client_testing::BuildReply;
using client_testing::Pattern;
using client_testing::ReplyEntrySpec;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// A store in a scratch folder, a writer on it and the lines it logs.
class DayFileWriterTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so root and dataFolder exist before the writer is
    // given the folder, and the log callback fills lines.
    DayFileWriterTest() : dataFolder(root / "Data"), writer(dataFolder, [this](const std::string& line) { lines.push_back(line); }) {}

    // Day files sit in a folder named by the seven-digit serial and are named serial-YYMMDD.ext.
    std::string DayFile(const char* name) const { return dataFolder + "\\0012345\\" + name; }

    void MakeDeviceFolder() {
        ::CreateDirectoryA(dataFolder.c_str(), nullptr);
        ::CreateDirectoryA((dataFolder + "\\0012345").c_str(), nullptr);
    }

    // A parsed reply of type 2 for device 12345 with the given entries and block bytes.
    void Load(const std::vector<ReplyEntrySpec>& entries, const std::string& blocks) {
        reply = BuildReply(2, entries, blocks);
        headerLength = ReplyHeaderLength(static_cast<std::uint32_t>(entries.size()));
        replies.clear();
        std::uint64_t blocksEnd = headerLength;
        bool moreData = false;
        ASSERT_TRUE(ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData));
        // BeginReply follows each parse so that every Load starts a new reply for the writer,
        // which lets it make a missing data folder again.
        writer.BeginReply();
    }

    bool Write(std::uint64_t received, bool final) {
        return writer.WriteCompleteBlocks(reply.data(), received, headerLength, replies, final);
    }

    // date is DDMMYY as the reply carries it; extIndex picks the kind's first or second extension,
    // 1 giving the sbin file here.
    static ReplyEntrySpec Block(const char* date, std::uint32_t start, std::uint32_t end, std::uint8_t extIndex = 0) {
        ReplyEntrySpec entry;
        entry.Date = date;
        entry.Start = start;
        entry.End = end;
        entry.ExtIndex = extIndex;
        return entry;
    }

    TempFolder root;
    std::string dataFolder;
    std::vector<std::string> lines;
    TDayFileWriter writer;
    std::vector<std::uint8_t> reply;
    std::uint64_t headerLength = 0;
    TReplyItemList replies;
};

struct NewFileCase {
    std::uint32_t count;
    const char* line;
};

class NewDayFileTest : public DayFileWriterTest, public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(NewDayFileTest, BlockFromZeroMakesTheFolderAndTheFile) {
    ::CreateDirectoryA(dataFolder.c_str(), nullptr);
    const std::string bytes = Pattern(GetParam().count, 'a');
    Load({Block("150124", 0, GetParam().count)}, bytes);
    EXPECT_TRUE(Write(reply.size(), false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), bytes);
    EXPECT_EQ(lines, (std::vector<std::string>{GetParam().line}));
    EXPECT_EQ(replies[0].Written, 1);
}

// The logged count takes the noun ending that fits it, and 512, 1 and 3 give three different
// endings.
INSTANTIATE_TEST_SUITE_P(Counts, NewDayFileTest,
                         ::testing::Values(NewFileCase{512, "0012345 - 15.01.24 (принято 512 байтов)"},
                                           NewFileCase{1, "0012345 - 15.01.24 (принято 1 байт)"},
                                           NewFileCase{3, "0012345 - 15.01.24 (принято 3 байта)"}));

TEST_F(DayFileWriterTest, AppendsAtTheOldEndOfAnExistingFile) {
    MakeDeviceFolder();
    WriteFileBytes(DayFile("0012345-240115.sbin"), std::string(80, 'o'));
    // Start 80 matches the 80-byte file, so the 20 new bytes follow the old ones.
    Load({Block("150124", 80, 100, 1)}, Pattern(20, 'n'));
    EXPECT_TRUE(Write(reply.size(), false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.sbin")), std::string(80, 'o') + Pattern(20, 'n'));
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(DayFileWriterTest, StartBeyondTheFileEndAppendsNothing) {
    MakeDeviceFolder();
    WriteFileBytes(DayFile("0012345-240115.bin"), std::string(80, 'o'));
    // Start 100 against an 80-byte file: nothing is appended, the final call too returns false and
    // nothing is logged.
    Load({Block("150124", 100, 110)}, Pattern(10, 'n'));
    EXPECT_FALSE(Write(reply.size(), true));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), std::string(80, 'o'));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(replies[0].Written, 0);
}

TEST_F(DayFileWriterTest, StartBeforeTheFileEndOverwritesNothing) {
    MakeDeviceFolder();
    WriteFileBytes(DayFile("0012345-240115.bin"), std::string(80, 'o'));
    // Start 40 would land inside the 80-byte file; the writer refuses instead of overwriting its
    // bytes 40 to 60.
    Load({Block("150124", 40, 60)}, Pattern(20, 'n'));
    EXPECT_FALSE(Write(reply.size(), false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), std::string(80, 'o'));
    EXPECT_TRUE(lines.empty());
}

TEST_F(DayFileWriterTest, StartBeyondAMissingFileLeavesItEmpty) {
    // With no device folder and Start 100 the block fails, and reading the file gives nothing.
    Load({Block("150124", 100, 110)}, Pattern(10, 'n'));
    EXPECT_FALSE(Write(reply.size(), false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), "");
    EXPECT_TRUE(lines.empty());
}

TEST_F(DayFileWriterTest, FileOf4GiBNeverMatchesA32BitStart) {
    MakeDeviceFolder();
    const std::string path = DayFile("0012345-240115.bin");
    {
        platform::KernelHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        LARGE_INTEGER size;
        // The file is stretched to 2^32 + 100 bytes, whose low 32 bits equal the block's Start of
        // 100; the writer compares the full size, refuses and leaves the size unchanged.
        size.QuadPart = 0x100000000ll + 100;
        ASSERT_TRUE(::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(file.get()));
    }
    Load({Block("150124", 100, 110)}, Pattern(10, 'n'));
    EXPECT_FALSE(Write(reply.size(), false));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, 100u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(DayFileWriterTest, EmptyBlockOpensTheFileAndIsLogged) {
    MakeDeviceFolder();
    WriteFileBytes(DayFile("0012345-240115.bin"), std::string(80, 'o'));
    // A block with Start equal to the size and no bytes still opens the file and logs zero bytes,
    // and an empty block from 0 creates an empty file.
    Load({Block("150124", 80, 80), Block("160124", 0, 0)}, "");
    EXPECT_TRUE(Write(reply.size(), false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), std::string(80, 'o'));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240116.bin")), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"0012345 - 15.01.24 (принято 0 байтов)",
                                               "0012345 - 16.01.24 (принято 0 байтов)"}));
    EXPECT_EQ(replies[0].Written, 1);
}

TEST_F(DayFileWriterTest, NegativeBlockTouchesNoFile) {
    // The first entry has End below Start and owns no bytes, so its file is never made and the 10
    // bytes go to the second entry's file.
    Load({Block("140124", 50, 10), Block("150124", 0, 10)}, Pattern(10, 'n'));
    EXPECT_TRUE(Write(reply.size(), true));
    EXPECT_FALSE(PathExists(DayFile("0012345-240114.bin")));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), Pattern(10, 'n'));
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(DayFileWriterTest, BreakInsideTheSecondOfThreeBlocks) {
    Load({Block("130124", 0, 100), Block("140124", 0, 100), Block("150124", 0, 100)},
         Pattern(100, 'a') + Pattern(100, 'b') + Pattern(100, 'c'));
    // Received ends 30 bytes into the second block: the non-final call writes only the first, and
    // the final call adds the 30 received bytes of the second with a line for them; the third,
    // with nothing received, gets no file.
    const std::uint64_t received = headerLength + 100 + 30;
    EXPECT_TRUE(Write(received, false));
    EXPECT_EQ(lines, (std::vector<std::string>{"0012345 - 13.01.24 (принято 100 байтов)"}));
    EXPECT_TRUE(Write(received, true));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240113.bin")), Pattern(100, 'a'));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240114.bin")), Pattern(30, 'b'));
    EXPECT_FALSE(PathExists(DayFile("0012345-240115.bin")));
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0012345 - 14.01.24 (принято 30 байтов)");
}

TEST_F(DayFileWriterTest, BlockRefusedWhileAnotherWriterHoldsTheFileIsAppendedOnceItIsFree) {
    MakeDeviceFolder();
    const std::string path = DayFile("0012345-240115.bin");
    WriteFileBytes(path, "12345");
    Load({Block("150124", 5, 15)}, Pattern(10, 'n'));
    {
        // While this handle, open for writing, is held, the writer's append fails and the file
        // keeps its 5 bytes; once it is closed the final call appends the block.
        platform::KernelHandle other(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(other);
        EXPECT_FALSE(Write(reply.size(), false));
        EXPECT_EQ(ReadFileBytes(path), "12345");
    }
    EXPECT_TRUE(Write(reply.size(), true));
    EXPECT_EQ(ReadFileBytes(path), "12345" + Pattern(10, 'n'));
    EXPECT_EQ(lines.size(), 1u);
    // Written now: a further call appends nothing twice.
    EXPECT_TRUE(Write(reply.size(), true));
    EXPECT_EQ(ReadFileBytes(path), "12345" + Pattern(10, 'n'));
}

class BadDateTest : public DayFileWriterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadDateTest, NoFileIsOpened) {
    MakeDeviceFolder();
    // The date must be six digits: a question mark, backslashes, dots, a space or a letter make
    // the block fail before any file or folder is made, in the device folder or outside it such as
    // root\24.
    Load({Block(GetParam(), 0, 10)}, Pattern(10, 'n'));
    EXPECT_FALSE(Write(reply.size(), true));
    WIN32_FIND_DATAA data;
    platform::FindHandle search(::FindFirstFileA((dataFolder + "\\0012345\\*").c_str(), &data));
    ASSERT_TRUE(search);
    int entries = 0;
    do {
        if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0) ++entries;
    } while (::FindNextFileA(search.get(), &data));
    EXPECT_EQ(entries, 0);
    EXPECT_FALSE(PathExists(root / "24"));
    EXPECT_TRUE(lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Dates, BadDateTest, ::testing::Values("??????", "15\\124", "..\\\\24", "1501 4", "15012a"));

TEST_F(DayFileWriterTest, MissingDataFolderIsMadeOncePerReply) {
    Load({Block("140124", 0, 10), Block("150124", 0, 10)}, Pattern(20, 'n'));
    // DataFolderExists is false after BeginReply; the first write makes the data folder along with
    // the device folder.
    ASSERT_FALSE(writer.DataFolderExists);
    EXPECT_TRUE(Write(headerLength + 10, false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240114.bin")), Pattern(10, 'n'));

    // Gone again within the same reply: not made a second time, so the next block fails.
    testing_support::RemoveTree(dataFolder);
    EXPECT_FALSE(Write(reply.size(), false));
    EXPECT_FALSE(PathExists(dataFolder));

    // The next reply makes it again.
    Load({Block("150124", 0, 10)}, Pattern(10, 'm'));
    EXPECT_TRUE(Write(reply.size(), false));
    EXPECT_EQ(ReadFileBytes(DayFile("0012345-240115.bin")), Pattern(10, 'm'));
}

TEST(DayFileWriterParentTest, MissingParentMakesEveryBlockFail) {
    TempFolder root;
    std::vector<std::string> lines;
    // Only the last folder of the path is made, not a missing parent, so with root\missing absent
    // both blocks fail on either call and nothing is created.
    TDayFileWriter writer(root / "missing\\Data", [&](const std::string& line) { lines.push_back(line); });
    ReplyEntrySpec a, b;
    a.End = 10;
    b.Date = "160124";
    b.End = 5;
    const auto reply = BuildReply(2, {a, b}, Pattern(15, 'n'));
    TReplyItemList replies;
    // 58 is the header length of a two-entry table.
    std::uint64_t blocksEnd = 58;
    bool moreData = false;
    ASSERT_TRUE(ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData));
    writer.BeginReply();
    EXPECT_FALSE(writer.WriteCompleteBlocks(reply.data(), reply.size(), 58, replies, false));
    EXPECT_FALSE(writer.WriteCompleteBlocks(reply.data(), reply.size(), 58, replies, true));
    EXPECT_EQ(replies[0].Written, 0);
    EXPECT_EQ(replies[1].Written, 0);
    EXPECT_FALSE(PathExists(root / "missing"));
    EXPECT_TRUE(lines.empty());
}

TEST(DayFileWriterLineTest, LineUsesTheRegionalThousandsSeparator) {
    // The tests run under the Russian regional settings, whose separator is 0xA0 in code page 1251.
    ASSERT_EQ(platform::ThousandSeparator(), "\xA0");
    TempFolder root;
    std::vector<std::string> lines;
    TDayFileWriter writer(root / "Data", [&](const std::string& line) { lines.push_back(line); });
    TDevFilesRequest item;
    item.Serial = 12345;
    std::memcpy(item.Date, "150124", 6);
    std::strcpy(item.Ext, "bin");
    const std::vector<std::uint8_t> bytes(1234, 0x5A);
    // AppendBlock writes and logs one block directly, without a reply table.
    ASSERT_TRUE(writer.AppendBlock(item, bytes.data(), 1234));
    // The literal is split so that the hex escape \xA0 does not take the digits 234 into its
    // value.
    EXPECT_EQ(lines, (std::vector<std::string>{"0012345 - 15.01.24 (принято 1\xA0"
                                               "234 байта)"}));
}

struct LineCase {
    std::uint32_t serial;
    const char* date;
    std::uint32_t count;
    const char* separator;
    const char* line;
};

class BlockLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(BlockLineTest, Formats) {
    const LineCase& c = GetParam();
    EXPECT_EQ(FormatBlockLine(c.serial, c.date, c.count, c.separator), c.line);
}

// The serial is padded to seven digits, the DDMMYY date shown as DD.MM.YY, and the count grouped
// by threes with the given separator; the noun ending goes by the last digits, so 21 takes one
// form, 1234 and 4294967294 another, and 999 and 111 a third.
INSTANTIATE_TEST_SUITE_P(
    Lines, BlockLineTest,
    ::testing::Values(LineCase{12345, "150124", 1234, "\xA0", "0012345 - 15.01.24 (принято 1\xA0" "234 байта)"},
                      LineCase{1, "010100", 0, " ", "0000001 - 01.01.00 (принято 0 байтов)"},
                      LineCase{9999999, "311299", 21, " ", "9999999 - 31.12.99 (принято 21 байт)"},
                      LineCase{20005, "150124", 999, ",", "0020005 - 15.01.24 (принято 999 байтов)"},
                      LineCase{20005, "150124", 1000000, ",", "0020005 - 15.01.24 (принято 1,000,000 байтов)"},
                      LineCase{20005, "150124", 4294967294u, ".",
                               "0020005 - 15.01.24 (принято 4.294.967.294 байта)"},
                      LineCase{20005, "150124", 111, "", "0020005 - 15.01.24 (принято 111 байтов)"}));

}  // namespace
