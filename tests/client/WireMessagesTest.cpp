/*
 * Tests the bytes of a request and how reply tables are parsed. EncodeRequest is checked field by
 * field for a three-device request. ParseReplyTable is run on replies made by BuildReply, against
 * each case's expected acceptance, item count, blocksEnd and moreData. Further tests check how the
 * extension index is mapped, that items keep their fields as sent, that a huge entry count is
 * refused, and the bounds on reply length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ReplyBytes.h"
#include "client/ReplyTable.h"
#include "client/RequestMessage.h"

namespace {

using client_testing::BuildReply;
using client_testing::ReplyEntrySpec;

// Copies exactly 8 password bytes and 6 date bytes with no terminator, so shorter arguments would
// be read past their end.
std::unique_ptr<TDevFilesRequest> RequestItem(std::uint32_t serial, const char* password, const char* date,
                                              std::uint32_t start) {
    auto item = std::make_unique<TDevFilesRequest>();
    item->Serial = serial;
    std::memcpy(item->Password, password, 8);
    std::memcpy(item->Date, date, 6);
    item->Start = start;
    return item;
}

// Ten header bytes plus three entries of 26 bytes give 88. The entries start at 10, 36 and 62.
TEST(EncodeRequestTest, ThreeDevicesMakeEightyEightBytes) {
    TDevFilesRequestList requests;
    requests.push_back(RequestItem(12345, "pw      ", "150124", 0x01020304));
    requests.push_back(RequestItem(20005, "OVERRIDE", "??????", 0));
    requests.push_back(RequestItem(9999999, "12345678", "311299", 0xFFFFFFFF));
    const std::vector<std::uint8_t> message = EncodeRequest(rkTrips, requests);

    ASSERT_EQ(message.size(), 88u);
    // Length 88 as LE32, type 4 as LE16 for this trips request, and count 3 as LE32.
    const std::uint8_t header[10] = {88, 0, 0, 0, 4, 0, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(message.data(), header, 10), 0);
    const std::size_t offsets[3] = {10, 36, 62};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint8_t* entry = message.data() + offsets[i];
        EXPECT_EQ(GetLE32(entry), 26u);
        EXPECT_EQ(GetLE32(entry + 4), requests[i]->Serial);
        EXPECT_EQ(std::memcmp(entry + 8, requests[i]->Password, 8), 0);
        EXPECT_EQ(std::memcmp(entry + 16, requests[i]->Date, 6), 0);
        EXPECT_EQ(GetLE32(entry + 22), requests[i]->Start);
    }
    // Byte 32 is the first entry's offset 10 plus 22. The little-endian Start 0x01020304 puts 0x04
    // there and 0x01 at byte 35.
    EXPECT_EQ(message[32], 0x04);  // Start of the first entry, low byte first
    EXPECT_EQ(message[35], 0x01);
}

struct TableCase {
    const char* title;
    std::uint16_t kind;
    // A function, so each case builds its bytes only when it runs.
    std::function<std::vector<std::uint8_t>()> reply;
    bool accepted;
    std::size_t items;
    std::uint64_t blocksEnd;
    bool moreData;
};

void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.title;
}

class ParseReplyTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(ParseReplyTableTest, AcceptsOrRejectsTheTable) {
    const TableCase& c = GetParam();
    const std::vector<std::uint8_t> reply = c.reply();
    TReplyItemList replies;
    // Seeded with the header and table length, as the reception does. Parsing then adds each
    // entry's End minus Start when that is positive.
    std::uint64_t blocksEnd = ReplyHeaderLength(ReadReplyHeader(reply.data()).Count);
    bool moreData = false;
    EXPECT_EQ(ParseReplyTable(reply.data(), reply.size(), c.kind, replies, blocksEnd, moreData), c.accepted);
    EXPECT_EQ(replies.size(), c.items);
    if (c.accepted) {
        EXPECT_EQ(blocksEnd, c.blocksEnd);
    }
    EXPECT_EQ(moreData, c.moreData);
}

ReplyEntrySpec Entry(std::uint32_t serial, std::uint32_t start, std::uint32_t end) {
    ReplyEntrySpec entry;
    entry.Serial = serial;
    entry.Start = start;
    entry.End = end;
    return entry;
}

ReplyEntrySpec WithMore(ReplyEntrySpec entry) {
    entry.More = 1;
    return entry;
}

ReplyEntrySpec WithEntryLength(ReplyEntrySpec entry, std::uint32_t length) {
    entry.EntryLength = length;
    return entry;
}

// TwoBlocks gives 10 + 2×24 = 58, plus 100 + 50 = 208. Day requests take types 1 and 2 and trips
// requests types 3 and 4. moreData is raised only in types 2 and 4 by a kept entry whose Start is
// not above End. The 64-bit case sums 0x7FFFFFFF twice plus 2 to 0x100000000, which would wrap to
// 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseReplyTableTest,
    ::testing::Values(
        TableCase{"TwoBlocks", rkDayData,
                  [] { return BuildReply(2, {Entry(12345, 0, 100), Entry(20005, 40, 90)}, std::string(150, 'x')); },
                  true, 2, 58 + 150, false},
        TableCase{"NegativeEntryBetween", rkDayData,
                  [] {
                      // 500 to 400 adds nothing, so blocksEnd stays 82 + 150.
                      return BuildReply(2, {Entry(12345, 0, 100), Entry(1, 500, 400), Entry(20005, 40, 90)},
                                        std::string(150, 'x'));
                  },
                  true, 3, 82 + 150, false},
        TableCase{"EmptyTableFittingType", rkDayData, [] { return BuildReply(1, {}); }, true, 0, 10, false},
        TableCase{"EmptyTableFittingTripsType", rkTrips, [] { return BuildReply(4, {}); }, true, 0, 10, false},
        TableCase{"EmptyTableWrongType", rkDayData, [] { return BuildReply(3, {}); }, false, 0, 0, false},
        TableCase{"DayTypeToTripsKind", rkTrips, [] { return BuildReply(2, {WithMore(Entry(12345, 0, 10))}); }, false,
                  0, 0, false},
        TableCase{"TypeZero", rkDayData, [] { return BuildReply(0, {Entry(12345, 0, 10)}); }, false, 0, 0, false},
        TableCase{"KindOutsideOneToFour", 5, [] { return BuildReply(4, {}); }, false, 0, 0, false},
        TableCase{"EntryLength25AfterOneItem", rkDayData,
                  [] {
                      // The first item is kept before the length-25 entry stops parsing. That
                      // entry's More does not reach moreData.
                      return BuildReply(2, {Entry(12345, 0, 10), WithEntryLength(WithMore(Entry(20005, 0, 10)), 25),
                                            Entry(20007, 0, 10)});
                  },
                  false, 1, 0, false},
        TableCase{"SerialZeroAfterOneItem", rkDayData,
                  [] { return BuildReply(2, {WithMore(Entry(12345, 0, 10)), Entry(0, 0, 10), Entry(20007, 0, 10)}); },
                  false, 1, 0, true},
        TableCase{"SerialTenMillionAfterTwoItems", rkDayData,
                  [] { return BuildReply(2, {Entry(1, 0, 10), Entry(9999999, 0, 10), Entry(10000000, 0, 10)}); },
                  false, 2, 0, false},
        TableCase{"UndatedEntryStillAccepted", rkDayData,
                  [] {
                      // The date is not checked, and a zero-length entry adds nothing to 34.
                      ReplyEntrySpec entry = Entry(12345, 0, 0);
                      entry.Date = "??????";
                      return BuildReply(2, {entry});
                  },
                  true, 1, 34, false},
        TableCase{"MoreInTypeTwo", rkDayData, [] { return BuildReply(2, {WithMore(Entry(12345, 5, 5))}); }, true, 1,
                  34, true},
        TableCase{"MoreInTypeFour", rkTrips, [] { return BuildReply(4, {WithMore(Entry(12345, 0, 3))}, "abc"); }, true,
                  1, 37, true},
        TableCase{"MoreWithStartAboveEnd", rkDayData, [] { return BuildReply(2, {WithMore(Entry(12345, 6, 5))}); },
                  true, 1, 34, false},
        TableCase{"MoreInTypeOne", rkDayData, [] { return BuildReply(1, {WithMore(Entry(12345, 0, 5))}); }, true, 1,
                  39, false},
        TableCase{"MoreInTypeThree", rkTrips, [] { return BuildReply(3, {WithMore(Entry(12345, 0, 5))}); }, true, 1,
                  39, false},
        TableCase{"LengthsAddedIn64Bits", rkDayData,
                  [] { return BuildReply(2, {Entry(1, 0, 0x7FFFFFFF), Entry(2, 0, 0x7FFFFFFF), Entry(3, 0, 2)}); },
                  true, 3, 82 + 0x100000000ull, false}));

// For day data, ExtIndex 7 selects "sbin" like 1 and is stored as 1. For trips, ExtIndex 1 still
// gives "route" and is stored as 0. The second parse appends to the same replies list.
TEST(ParseReplyTableTest, ExtIndexSelectsTheExtensionOfTheKind) {
    ReplyEntrySpec second = Entry(12345, 0, 0);
    second.ExtIndex = 7;
    ReplyEntrySpec first = Entry(12346, 0, 0);
    ReplyEntrySpec trips = Entry(12347, 0, 0);
    trips.ExtIndex = 1;

    TReplyItemList replies;
    std::uint64_t blocksEnd = 0;
    bool moreData = false;
    const auto day = BuildReply(2, {second, first});
    ASSERT_TRUE(ParseReplyTable(day.data(), day.size(), rkDayData, replies, blocksEnd, moreData));
    const auto trip = BuildReply(4, {trips});
    ASSERT_TRUE(ParseReplyTable(trip.data(), trip.size(), rkTrips, replies, blocksEnd, moreData));

    ASSERT_EQ(replies.size(), 3u);
    EXPECT_STREQ(replies[0].Ext, "sbin");
    EXPECT_EQ(replies[0].ExtIndex, 1);
    EXPECT_STREQ(replies[1].Ext, "bin");
    EXPECT_EQ(replies[1].ExtIndex, 0);
    EXPECT_STREQ(replies[2].Ext, "route");
    EXPECT_EQ(replies[2].ExtIndex, 0);
}

// A More byte of 0x80 is stored raw and counts as set. The undated and non-digit date bytes pass
// through unchanged.
TEST(ParseReplyTableTest, ReplyItemCarriesTheEntryAsSent) {
    ReplyEntrySpec entry = Entry(9999999, 0x11223344, 0x55667788);
    entry.Date = "3\\1299";
    entry.More = 0x80;
    const auto reply = BuildReply(2, {entry});
    TReplyItemList replies;
    std::uint64_t blocksEnd = 34;
    bool moreData = false;
    ASSERT_TRUE(ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData));
    ASSERT_EQ(replies.size(), 1u);
    const TDevFilesRequest& item = replies[0];
    EXPECT_EQ(item.Serial, 9999999u);
    EXPECT_EQ(std::string(item.Date, 6), "3\\1299");
    EXPECT_EQ(item.Start, 0x11223344u);
    EXPECT_EQ(item.End, 0x55667788u);
    EXPECT_EQ(item.More, 0x80);
    EXPECT_EQ(item.Written, 0);
    EXPECT_TRUE(moreData);
}

// A count of 0xFFFFFFFF asks for about 103 billion bytes of table against the 34 at hand. A
// capacity of 0 shows nothing was reserved.
TEST(ParseReplyTableTest, TableBeyondTheBytesAtHandIsRejectedBeforeAnyAllocation) {
    std::vector<std::uint8_t> reply = BuildReply(2, {Entry(12345, 0, 1)});
    PutLE32(&reply[6], 0xFFFFFFFF);
    TReplyItemList replies;
    std::uint64_t blocksEnd = 0;
    bool moreData = false;
    EXPECT_FALSE(ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData));
    EXPECT_EQ(replies.capacity(), 0u);
    EXPECT_EQ(ReplyHeaderLength(0xFFFFFFFF), 10 + 24 * 4294967295ull);
}

// Valid lengths run from 10, the bare header, up to 524288000, which is 500 × 1048576, inclusive.
TEST(ReplyHeaderTest, LengthBounds) {
    EXPECT_FALSE(IsValidReplyLength(9));
    EXPECT_TRUE(IsValidReplyLength(10));
    EXPECT_TRUE(IsValidReplyLength(524288000));
    EXPECT_FALSE(IsValidReplyLength(524288001));
    const auto reply = BuildReply(3, {Entry(1, 0, 0)});
    const TReplyHeader header = ReadReplyHeader(reply.data());
    EXPECT_EQ(header.Length, 34u);
    EXPECT_EQ(header.Type, 3);
    EXPECT_EQ(header.Count, 1u);
}

}  // namespace
