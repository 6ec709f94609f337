#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "ReplyBytes.h"
#include "client/CompleteBlocks.h"
#include "client/DayFileWriter.h"
#include "client/ReplyTable.h"
#include "platform/Handle.h"
#include "support/TestSupport.h"

namespace {

using client_testing::ReplyEntrySpec;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

using Tree = std::map<std::string, std::string>;

// Every file under root, by its path below root, with its bytes; folders are listed with a
// trailing backslash. A file of the size it has in known is taken from there, unread.
void ReadTree(const std::string& root, const std::string& relative, Tree& files, const Tree* known = nullptr) {
    WIN32_FIND_DATAA data;
    platform::FindHandle search(::FindFirstFileA((root + relative + "\\*").c_str(), &data));
    if (!search) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = relative + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            files[path + "\\"];
            ReadTree(root, path, files, known);
            continue;
        }
        const auto same = known ? known->find(path) : Tree::const_iterator();
        if (known && same != known->end() && data.nFileSizeHigh == 0 && same->second.size() == data.nFileSizeLow) {
            files[path] = same->second;
        } else {
            files[path] = ReadFileBytes(root + path);
        }
    } while (::FindNextFileA(search.get(), &data));
}

bool IsSevenDigits(const std::string& text) {
    if (text.size() != 7) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Whether a path below the scratch root may hold what the writer made: the data folder, a device
// folder in it, or a day file of that device in the device folder.
bool IsStorePath(const std::string& path) {
    if (path == "\\Data\\") return true;
    if (path.compare(0, 6, "\\Data\\") != 0) return false;
    const std::string rest = path.substr(6);
    const std::size_t slash = rest.find('\\');
    if (slash == std::string::npos) return false;
    const std::string device = rest.substr(0, slash);
    if (!IsSevenDigits(device)) return false;
    const std::string name = rest.substr(slash + 1);
    if (name.empty()) return true;  // the device folder itself
    if (name.size() < 16 || name.compare(0, 8, device + "-") != 0 || name[14] != '.') return false;
    for (int i = 8; i < 14; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    // The writer checks that the date is digits, not that the day exists.
    const std::string ext = name.substr(15);
    if (ext == "bin" || ext == "sbin" || ext == "route") return true;
    return false;
}

class ReplyFuzz {
public:
    explicit ReplyFuzz(std::uint32_t seed) : rng_(seed) {}

    std::uint32_t Below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
    std::uint32_t Any() { return static_cast<std::uint32_t>(rng_()); }

    std::string Date() {
        static const char* const known[] = {"150124", "140124", "010100", "311299", "300224",
                                            "??????", "15\\124", "..\\..\\", "1501 4", "15012a"};
        if (Below(5) != 0) return known[Below(4)];
        if (Below(2) != 0) return known[Below(10)];
        std::string text(6, '\0');
        for (char& c : text) c = static_cast<char>(Below(3) != 0 ? '0' + Below(10) : Any());
        return text;
    }

    std::uint32_t Serial() {
        static const std::uint32_t known[] = {12345, 20005, 1, 9999999, 0, 10000000};
        return Below(4) != 0 ? known[Below(4)] : (Below(2) != 0 ? known[Below(6)] : Any());
    }

    std::mt19937 rng_;
};

// Where a well-formed entry's block would go, so that many blocks meet a file at its end.
std::string DayFilePath(std::uint32_t serial, const std::string& date, const char* ext) {
    char name[64];
    std::snprintf(name, sizeof name, "\\Data\\%07u\\%07u-%c%c%c%c%c%c.%s", serial, serial, date[4], date[5], date[2],
                  date[3], date[0], date[1], ext);
    return name;
}

constexpr int kRounds = 2000;

TEST(ReplyFuzzTest, HostileRepliesOnlyEverAppendToDayFilesAtTheirEnd) {
    TempFolder root;
    const std::string dataFolder = root / "Data";
    ReplyFuzz fuzz(20240115);
    Tree before;
    int appended = 0, refused = 0, accepted = 0;
    platform::KernelHandle otherWriter;

    for (int round = 0; round < kRounds; ++round) {
        if (round % 100 == 0) {
            // A fresh store now and then, sometimes without its data folder, with some obstacles.
            otherWriter.reset();
            testing_support::RemoveTree(dataFolder);
            if (round % 200 == 0) {
                ::CreateDirectoryA(dataFolder.c_str(), nullptr);
                ::CreateDirectoryA((dataFolder + "\\0012345").c_str(), nullptr);
                ::CreateDirectoryA((dataFolder + "\\0012345\\0012345-240114.bin").c_str(), nullptr);
                // Held open for writing by another program for the whole stretch.
                const std::string held = dataFolder + "\\0012345\\0012345-240115.sbin";
                testing_support::WriteFileBytes(held, "held");
                otherWriter.reset(::CreateFileA(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                ASSERT_TRUE(otherWriter);
                testing_support::WriteFileBytes(dataFolder + "\\0012345\\0012345-240115.bin", std::string(33, 'o'));
            }
            before.clear();
            ReadTree(root.Path(), "", before);
        }

        // A reply close to a sound one, then mutated.
        const std::uint16_t kinds[] = {rkDayData, rkTrips, 1, 3, 0, 5};
        const std::uint16_t kind = kinds[fuzz.Below(3) != 0 ? fuzz.Below(2) : fuzz.Below(6)];
        const std::uint16_t type =
            fuzz.Below(4) != 0 ? static_cast<std::uint16_t>(kind <= 2 ? 2 : 4) : static_cast<std::uint16_t>(fuzz.Below(6));
        std::vector<ReplyEntrySpec> entries(fuzz.Below(7));
        std::string blocks;
        for (ReplyEntrySpec& entry : entries) {
            entry.Serial = fuzz.Serial();
            entry.Date = fuzz.Date();
            entry.ExtIndex = static_cast<std::uint8_t>(fuzz.Below(3) != 0 ? fuzz.Below(2) : fuzz.Any());
            entry.More = static_cast<std::uint8_t>(fuzz.Below(4) == 0);
            const char* ext = RequestKindExt(kind).Ext[entry.ExtIndex != 0 && kind <= 2 ? 1 : 0];
            const auto known = *ext ? before.find(DayFilePath(entry.Serial, entry.Date, ext)) : before.end();
            entry.Start = fuzz.Below(4) != 0 ? (known != before.end() ? known->second.size() : 0) : fuzz.Any();
            const std::uint32_t length = fuzz.Below(8) != 0 ? fuzz.Below(300) : fuzz.Any();
            entry.End = entry.Start + length;
            if (static_cast<std::int32_t>(length) >= 0) blocks += client_testing::Pattern(std::min(length, 300u), 'a' + fuzz.Below(26));
            if (fuzz.Below(20) == 0) entry.EntryLength = fuzz.Below(2) != 0 ? 25 : fuzz.Any();
        }
        std::vector<std::uint8_t> reply = client_testing::BuildReply(type, entries, blocks);
        for (std::uint32_t flips = fuzz.Below(3) == 0 ? fuzz.Below(4) : 0; flips > 0; --flips) {
            reply[fuzz.Below(static_cast<std::uint32_t>(reply.size()))] = static_cast<std::uint8_t>(fuzz.Any());
        }
        if (fuzz.Below(10) == 0) reply.resize(fuzz.Below(static_cast<std::uint32_t>(reply.size())) + 1);

        // Received in pieces, as the reception does it; sometimes broken off.
        const std::uint64_t length = reply.size();
        const std::uint64_t stop = fuzz.Below(3) == 0 ? fuzz.Below(static_cast<std::uint32_t>(length)) + 1 : length;
        Tree expected = before;
        TDayFileWriter writer(dataFolder, nullptr);
        TReplyItemList replies;
        bool headerRead = false, tableDone = false, tableAccepted = false;
        std::uint64_t headerLength = 0, blocksEnd = 0;
        std::uint16_t replyType = 0;
        bool moreData = false;
        const TAppendBlock append = [&](const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count) {
            const bool done = writer.AppendBlock(item, bytes, count);
            if (done) {
                expected[DayFilePath(item.Serial, std::string(item.Date, 6), item.Ext)].append(
                    reinterpret_cast<const char*>(bytes), count);
            }
            ++(done ? appended : refused);
            return done;
        };
        std::uint64_t received = 0;
        while (received < stop) {
            received = std::min<std::uint64_t>(stop, received + 1 + fuzz.Below(200));
            if (!headerRead && received >= kReplyHeaderSize) {
                const TReplyHeader header = ReadReplyHeader(reply.data());
                replyType = header.Type;
                headerLength = blocksEnd = ReplyHeaderLength(header.Count);
                headerRead = true;
            }
            if (headerRead && !tableDone && received >= headerLength) {
                tableAccepted = ParseReplyTable(reply.data(), received, kind, replies, blocksEnd, moreData);
                writer.BeginReply();
                tableDone = true;
                if (tableAccepted) ++accepted;
            }
            if (tableAccepted && ReplyCarriesBlocks(replyType)) {
                WriteCompleteBlocks(reply.data(), received, headerLength, replies, false, append);
            }
        }
        if (stop < length && tableAccepted && ReplyCarriesBlocks(replyType)) {
            WriteCompleteBlocks(reply.data(), received, headerLength, replies, true, append);
        }

        // Every file that was there only grew, by exactly the blocks appended to it, and nothing
        // appeared outside the data folder's device folders.
        // Files of unchanged size are read every tenth round: an overwrite still shows there, as
        // the expected bytes are kept from the start of the stretch.
        Tree after;
        ReadTree(root.Path(), "", after, round % 10 == 9 ? nullptr : &before);
        for (const auto& [path, bytes] : after) {
            if (!expected.count(path)) {
                ASSERT_TRUE(IsStorePath(path)) << "round " << round << ": " << path;
                ASSERT_TRUE(bytes.empty()) << "round " << round << ": " << path;
            } else {
                ASSERT_EQ(bytes, expected[path]) << "round " << round << ": " << path;
            }
        }
        for (const auto& [path, bytes] : before) ASSERT_TRUE(after.count(path)) << "round " << round << ": " << path;
        before = std::move(after);
    }
    otherWriter.reset();
    // The rounds did reach the disk both ways.
    EXPECT_GT(accepted, kRounds / 4);
    EXPECT_GT(appended, kRounds / 4);
    EXPECT_GT(refused, kRounds / 10);
}

}  // namespace
