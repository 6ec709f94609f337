/*
 * Starts a DataServer on a temporary store and compares each reply byte for byte with one that
 * ExpectedReply builds on its own from kStore and Content. DataServerStore writes the store before
 * each test. Each parameterized case then sends one request through Exchange, expects the
 * connection to be closed, and checks the single request the server recorded, both raw and parsed.
 * The unservable cases expect no reply bytes at all, yet still expect one recorded request.
 */
#include "WireClient.h"

#include <gtest/gtest.h>

#include <memory>

#include "DataServer.h"
#include "support/TestSupport.h"

using peers::DataServer;
using peers::DataServerOptions;
using peers::ReplyLimits;
using peers_test::Exchange;
using peers_test::RequestBytes;
using peers_test::U16;
using peers_test::U32;
using peers_test::WireRequestEntry;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

// Every file gets bytes of its own, so that a block read from the wrong file or offset shows.
std::string Content(const std::string& name, std::size_t size) {
    // Each byte depends on a hash of the name and on its position, so two files of equal size
    // still differ. Byte i is (seed + 7i) mod 251, which repeats only every 251 bytes.
    std::string bytes(size, '\0');
    unsigned seed = 0;
    for (char c : name) seed = seed * 31 + static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((seed + i * 7) % 251);
    return bytes;
}

struct StoredFile {
    const char* Name;  // folder\file under the root
    std::size_t Size;
};

// Names carry the date as YYMMDD while requests and replies carry DDMMYY, so the file 240115 is
// asked for as 150124. Besides the served files, the store holds a .route, a .log, a non-digit
// date, a foreign prefix and a .bin.old, which show what the server passes over.
const StoredFile kStore[] = {
    {"0012345\\0012345-240113.bin", 30},
    {"0012345\\0012345-240115.bin", 100},
    {"0012345\\0012345-240115.SBIN", 40},  // letter case of the extension does not matter
    {"0012345\\0012345-240116.sbin", 10},
    {"0012345\\0012345-240116.bin", 0},  // empty: nothing to send
    {"0012345\\0012345-240117.route", 25},
    {"0012345\\0012345-240118.log", 50},
    {"0012345\\0012345-2401x9.bin", 5},
    {"0012345\\0012346-240119.bin", 5},  // another device's name
    {"0012345\\0012345-240119.bin.old", 5},
    {"0020000\\0020000-240110.bin", 7},
    {"0020000\\password", 3},  // "abc" below
    {"0030000\\0030000-240110.bin", 5},
    {"0030000\\password", 9},  // too long to be a password: the device gives nothing
};

class DataServerStore : public ::testing::Test {
protected:
    // Folders go first, since the files are written into them. The folder named like a day file
    // must not be served, and no case expects a 200124 entry.
    void SetUp() override {
        ::CreateDirectoryA((store_ / "0012345").c_str(), nullptr);
        ::CreateDirectoryA((store_ / "0020000").c_str(), nullptr);
        ::CreateDirectoryA((store_ / "0030000").c_str(), nullptr);
        ::CreateDirectoryA((store_ / "0012345\\0012345-240120.bin").c_str(), nullptr);  // a folder, not a file
        for (const StoredFile& file : kStore) WriteFileBytes(store_ / file.Name, Content(file.Name, file.Size));
        // Overwrites the Content bytes written just above for this entry with abc, the password
        // that the fitting case sends padded with five blanks.
        WriteFileBytes(store_ / "0020000\\password", "abc");
    }

    std::unique_ptr<DataServer> StartServer(const ReplyLimits& limits = {}) {
        DataServerOptions options;
        options.Root = store_.Path();
        options.Limits = limits;
        return std::make_unique<DataServer>(options);
    }

    TempFolder store_;
};

struct ExpectedEntry {
    std::uint32_t Serial;
    const char* Date;  // DDMMYY
    const char* File;  // the block's file, as in kStore
    std::uint32_t Start;
    std::uint32_t End;
    std::uint8_t More;
    std::uint8_t ExtIndex;
};

// The expected reply is a 10-byte header, then one 24-byte entry per block (entry length 24,
// serial, 6 date characters, start, end, More, ExtIndex), then the blocks in entry order, each cut
// from the file's Content between Start and End. The length field counts itself: one 7-byte block
// gives 4 + 6 + 24 + 7 = 41.
std::string ExpectedReply(std::uint16_t type, const std::vector<ExpectedEntry>& entries) {
    std::string table, blocks;
    for (const ExpectedEntry& entry : entries) {
        table += U32(24) + U32(entry.Serial) + entry.Date + U32(entry.Start) + U32(entry.End) +
                 static_cast<char>(entry.More) + static_cast<char>(entry.ExtIndex);
        std::size_t size = 0;
        for (const StoredFile& file : kStore) {
            if (std::string(file.Name) == entry.File) size = file.Size;
        }
        blocks += Content(entry.File, size).substr(entry.Start, entry.End - entry.Start);
    }
    const std::string body = U16(type) + U32(static_cast<std::uint32_t>(entries.size())) + table + blocks;
    return U32(static_cast<std::uint32_t>(4 + body.size())) + body;
}

// Eight blanks, the password sent for a device that has no password file.
const std::string kBlank = "        ";

struct ReplyCase {
    const char* Name;
    std::uint16_t Kind;
    std::vector<WireRequestEntry> Request;
    ReplyLimits Limits;
    std::uint16_t Type;
    std::vector<ExpectedEntry> Entries;
};

// gtest prints a failing parameter through this, so only the case name shows instead of raw
// request bytes.
void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.Name;
}

const ReplyLimits kNoLimits{};

const ReplyCase kReplyCases[] = {
    {"TheRequestedDayFromStartLaterDaysFromZeroOldestFirstBinBeforeSbin", 2,
     {{12345, kBlank, "150124", 30}}, kNoLimits, 2,
     {{12345, "150124", "0012345\\0012345-240115.bin", 30, 100, 0, 0},
      {12345, "150124", "0012345\\0012345-240115.SBIN", 30, 40, 0, 1},
      {12345, "160124", "0012345\\0012345-240116.sbin", 0, 10, 0, 1}}},
    {"QuestionMarksGiveEveryFileFromZero", 1,
     {{12345, kBlank, "??????", 77}}, kNoLimits, 2,
     {{12345, "130124", "0012345\\0012345-240113.bin", 0, 30, 0, 0},
      {12345, "150124", "0012345\\0012345-240115.bin", 0, 100, 0, 0},
      {12345, "150124", "0012345\\0012345-240115.SBIN", 0, 40, 0, 1},
      {12345, "160124", "0012345\\0012345-240116.sbin", 0, 10, 0, 1}}},
    {"StartAtTheEndOfTheNewestFileGivesAnEmptyTable", 2,
     {{12345, kBlank, "160124", 10}, {99999, kBlank, "??????", 0}}, kNoLimits, 2, {}},
    {"TripKindsGetRouteFilesInType4", 4,
     {{12345, kBlank, "??????", 0}}, kNoLimits, 4,
     {{12345, "170124", "0012345\\0012345-240117.route", 0, 25, 0, 0}}},
    {"Kind3ContinuesTheRouteFile", 3,
     {{12345, kBlank, "170124", 5}}, kNoLimits, 4,
     {{12345, "170124", "0012345\\0012345-240117.route", 5, 25, 0, 0}}},
    {"AFittingPasswordGetsTheData", 2,
     {{20000, "abc     ", "??????", 0}}, kNoLimits, 2,
     {{20000, "100124", "0020000\\0020000-240110.bin", 0, 7, 0, 0}}},
    {"AnotherPasswordGetsNothingOtherDevicesStillDo", 2,
     {{12345, kBlank, "160124", 0}, {20000, "abd     ", "??????", 0}, {30000, "12345678", "??????", 0}}, kNoLimits, 2,
     {{12345, "160124", "0012345\\0012345-240116.sbin", 0, 10, 0, 1}}},
    {"ABlockAboveTheLimitIsCutWithMoreAndTheRestOfThatDeviceWaits", 2,
     {{12345, kBlank, "150124", 30}, {20000, "abc     ", "??????", 0}}, ReplyLimits{25, 524288000}, 2,
     {{12345, "150124", "0012345\\0012345-240115.bin", 30, 55, 1, 0},
      {20000, "100124", "0020000\\0020000-240110.bin", 0, 7, 0, 0}}},
    {"AFullReplyCutsItsLastBlockWithMore", 2,
     {{12345, kBlank, "150124", 30}, {20000, "abc     ", "??????", 0}}, ReplyLimits{1000, 10 + 24 + 70 + 24 + 5}, 2,
     {{12345, "150124", "0012345\\0012345-240115.bin", 30, 100, 0, 0},
      {12345, "150124", "0012345\\0012345-240115.SBIN", 30, 35, 1, 1}}},
    {"AReplyFullWithoutRoomForTheNextEntryMarksItsLastEntryMore", 2,
     {{20000, "abc     ", "??????", 0}, {12345, kBlank, "160124", 0}}, ReplyLimits{1000, 10 + 24 + 7 + 24},
     2, {{20000, "100124", "0020000\\0020000-240110.bin", 0, 7, 1, 0}}},
};

class DataServerReplyTest : public DataServerStore, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(DataServerReplyTest, RepliesByteForByteAndRecordsTheRequest) {
    const ReplyCase& c = GetParam();
    auto server = StartServer(c.Limits);
    const std::string request = RequestBytes(c.Kind, c.Request);
    const auto exchange = Exchange(server->Port(), request);
    EXPECT_TRUE(exchange.Closed);
    EXPECT_EQ(exchange.Received, ExpectedReply(c.Type, c.Entries));

    // One record per request; a fresh server's first connection is numbered 1.
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Connection, 1u);
    EXPECT_EQ(requests[0].Raw, request);
    ASSERT_TRUE(requests[0].Parsed);
    EXPECT_EQ(requests[0].Message.Kind, c.Kind);
    ASSERT_EQ(requests[0].Message.Entries.size(), c.Request.size());
    for (std::size_t i = 0; i < c.Request.size(); ++i) {
        // Request entries are 26 bytes each, so every recorded EntryLength must be 26.
        EXPECT_EQ(requests[0].Message.Entries[i].EntryLength, 26u);
        EXPECT_EQ(requests[0].Message.Entries[i].Serial, c.Request[i].Serial);
        EXPECT_EQ(requests[0].Message.Entries[i].Password, c.Request[i].Password);
        EXPECT_EQ(requests[0].Message.Entries[i].Date, c.Request[i].Date);
        EXPECT_EQ(requests[0].Message.Entries[i].Start, c.Request[i].Start);
    }
}

// The case names become test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Store, DataServerReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct UnservableCase {
    const char* Name;
    std::string Request;
    bool Parsed;
};

void PrintTo(const UnservableCase& c, std::ostream* out) {
    *out << c.Name;
}

// The first claims 62 bytes where a count of 1 needs 36. The second has count 0. The third is well
// formed but of kind 7, which has no reply type.
const UnservableCase kUnservableCases[] = {
    {"LengthDisagreesWithCount", U32(10 + 26 * 2) + U16(2) + U32(1) + std::string(52, 'x'), false},
    {"CountZero", U32(10) + U16(2) + U32(0), false},
    {"UnknownKind", RequestBytes(7, {{12345, kBlank, "??????", 0}}), true},
};

class DataServerUnservableTest : public DataServerStore, public ::testing::WithParamInterface<UnservableCase> {};

TEST_P(DataServerUnservableTest, GetsNoReplyButIsRecorded) {
    auto server = StartServer();
    const auto exchange = Exchange(server->Port(), GetParam().Request);
    EXPECT_TRUE(exchange.Closed);
    EXPECT_EQ(exchange.Received, "");
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Parsed, GetParam().Parsed);
    // A bad header is not read beyond: the server cannot know where such a request ends.
    EXPECT_EQ(requests[0].Raw, GetParam().Parsed ? GetParam().Request : GetParam().Request.substr(0, 10));
}

INSTANTIATE_TEST_SUITE_P(Requests, DataServerUnservableTest, ::testing::ValuesIn(kUnservableCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
