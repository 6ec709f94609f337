#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ReplyBytes.h"
#include "client/CompleteBlocks.h"
#include "client/ReplyTable.h"

namespace {

using client_testing::BuildReply;
using client_testing::ReplyEntrySpec;

// An append seen by the walk: whose block, where in the reply, how many bytes.
struct Append {
    std::uint32_t serial;
    std::uint64_t offset;
    std::uint32_t count;
    bool operator==(const Append& other) const {
        return serial == other.serial && offset == other.offset && count == other.count;
    }
};

std::ostream& operator<<(std::ostream& out, const Append& a) {
    return out << "{" << a.serial << " at " << a.offset << ", " << a.count << "}";
}

// A parsed reply and an append callback that records and can be told to fail for some serials.
class CompleteBlocksTest : public ::testing::Test {
protected:
    void Load(std::uint16_t type, const std::vector<ReplyEntrySpec>& entries, std::size_t blockBytes) {
        reply = BuildReply(type, entries, std::string(blockBytes, 'd'));
        headerLength = ReplyHeaderLength(static_cast<std::uint32_t>(entries.size()));
        std::uint64_t blocksEnd = headerLength;
        bool moreData = false;
        ASSERT_TRUE(ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData));
    }

    bool Walk(std::uint64_t received, bool final) {
        return WriteCompleteBlocks(reply.data(), received, headerLength, replies, final,
                                   [this](const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count) {
                                       appends.push_back({item.Serial, std::uint64_t(bytes - reply.data()), count});
                                       return failing.count(item.Serial) == 0;
                                   });
    }

    std::vector<std::uint8_t> Written() const {
        std::vector<std::uint8_t> flags;
        for (const TDevFilesRequest& item : replies) flags.push_back(item.Written);
        return flags;
    }

    static ReplyEntrySpec Block(std::uint32_t serial, std::uint32_t start, std::uint32_t end) {
        ReplyEntrySpec entry;
        entry.Serial = serial;
        entry.Start = start;
        entry.End = end;
        return entry;
    }

    std::vector<std::uint8_t> reply;
    std::uint64_t headerLength = 0;
    TReplyItemList replies;
    std::vector<Append> appends;
    std::set<std::uint32_t> failing;
};

TEST_F(CompleteBlocksTest, BlocksFollowTheTableInEntryOrder) {
    Load(2, {Block(1, 0, 100), Block(2, 1000, 1050)}, 150);
    EXPECT_TRUE(Walk(reply.size(), false));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 58, 100}, {2, 158, 50}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 1}));
}

TEST_F(CompleteBlocksTest, NegativeEntryOwnsNothingAndIsNeverAppended) {
    Load(2, {Block(1, 0, 100), Block(3, 500, 400), Block(2, 0, 50)}, 150);
    EXPECT_TRUE(Walk(reply.size(), true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 100}, {2, 182, 50}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 0, 1}));
}

TEST_F(CompleteBlocksTest, OnlyCompleteBlocksWhileReceivingAndEachOnce) {
    Load(2, {Block(1, 0, 100), Block(2, 0, 50), Block(3, 0, 0)}, 150);
    EXPECT_TRUE(Walk(82, false));   // the table alone
    EXPECT_TRUE(Walk(181, false));  // one byte short of the first block
    EXPECT_TRUE(appends.empty());
    EXPECT_TRUE(Walk(182, false));
    EXPECT_TRUE(Walk(200, false));
    EXPECT_TRUE(Walk(232, false));  // the second, and the empty third that ends with it
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 100}, {2, 182, 50}, {3, 232, 0}}));
}

TEST_F(CompleteBlocksTest, FinalCallAppendsTheReceivedPartOfTheFirstIncompleteBlockOnly) {
    Load(2, {Block(1, 0, 100), Block(2, 0, 100), Block(3, 0, 100)}, 300);
    EXPECT_TRUE(Walk(82 + 100 + 40, false));
    EXPECT_TRUE(Walk(82 + 100 + 40, true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 100}, {2, 182, 40}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 0, 0}));
}

TEST_F(CompleteBlocksTest, FinalCallWithNothingOfTheNextBlockAppendsNothingMore) {
    Load(2, {Block(1, 0, 100), Block(2, 0, 100)}, 200);
    EXPECT_TRUE(Walk(158, true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 58, 100}}));
}

TEST_F(CompleteBlocksTest, FailedBlockIsRetriedLaterWrittenOnesAreSkippedButCounted) {
    Load(2, {Block(1, 0, 10), Block(2, 0, 10), Block(3, 0, 10)}, 30);
    failing = {2};
    EXPECT_FALSE(Walk(reply.size(), false));
    failing.clear();
    EXPECT_TRUE(Walk(reply.size(), true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 10}, {2, 92, 10}, {3, 102, 10}, {2, 92, 10}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 1, 1}));
}

TEST_F(CompleteBlocksTest, FailedPartialAppendMakesTheFinalCallFail) {
    Load(2, {Block(1, 0, 10), Block(2, 0, 10)}, 20);
    failing = {2};
    EXPECT_FALSE(Walk(58 + 15, true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 58, 10}, {2, 68, 5}}));
}

TEST_F(CompleteBlocksTest, LengthsSummingTo4GiBDoNotWrapBackIntoTheReceivedBytes) {
    // In 32 bits the fourth block would begin at 106 again, inside the bytes received.
    Load(2, {Block(1, 0, 0x7FFFFFFF), Block(2, 0, 0x7FFFFFFF), Block(3, 0, 2), Block(4, 0, 10)}, 10);
    EXPECT_TRUE(Walk(reply.size(), false));
    EXPECT_TRUE(Walk(reply.size(), true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 106, 10}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
