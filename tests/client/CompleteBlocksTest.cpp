/*
 * Checks WriteCompleteBlocks, which walks a parsed reply table and hands each entry's block to an
 * append callback once the received bytes cover it. The fixture builds a reply with BuildReply,
 * parses its table with ParseReplyTable, then calls the walk with growing received counts and
 * records each append as serial, offset into the reply and byte count. The callback's result
 * decides whether the item counts as written, and the failing set makes chosen serials refuse.
 * Some tests pass a TBlockWalkPosition so that each call resumes where the last left off, and one
 * checks that this walk matches the walk from the first item.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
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

// Lets gtest print Append values when two recorded vectors differ.
std::ostream& operator<<(std::ostream& out, const Append& a) {
    return out << "{" << a.serial << " at " << a.offset << ", " << a.count << "}";
}

// A parsed reply and an append callback that records and can be told to fail for some serials.
class CompleteBlocksTest : public ::testing::Test {
protected:
    // blockBytes may be fewer than the entries' lengths add up to, which leaves the reply cut off
    // inside a block; the parse must succeed, since every walk reads the items it fills into
    // replies.
    void Load(std::uint16_t type, const std::vector<ReplyEntrySpec>& entries, std::size_t blockBytes) {
        reply = BuildReply(type, entries, std::string(blockBytes, 'd'));
        headerLength = ReplyHeaderLength(static_cast<std::uint32_t>(entries.size()));
        std::uint64_t blocksEnd = headerLength;
        bool moreData = false;
        ASSERT_TRUE(ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData));
    }

    // final says the reception has ended, which lets the walk append the received part of the
    // first incomplete block; the recorded offset is where the bytes handed to the callback sit in
    // the reply buffer.
    bool Walk(std::uint64_t received, bool final) {
        return WriteCompleteBlocks(reply.data(), received, headerLength, replies, final,
                                   [this](const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count) {
                                       appends.push_back({item.Serial, std::uint64_t(bytes - reply.data()), count});
                                       return failing.count(item.Serial) == 0;
                                   });
    }

    // The items' Written flags in entry order, for comparing with a vector of 0s and 1s.
    std::vector<std::uint8_t> Written() const {
        std::vector<std::uint8_t> flags;
        for (const TDevFilesRequest& item : replies) flags.push_back(item.Written);
        return flags;
    }

    // The block is End minus Start bytes long; End below Start makes an entry that owns no block.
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

// Two entries make a 58-byte header, so block 1 takes bytes 58 to 158 and block 2, 1050 minus 1000
// bytes long, takes 158 to 208: Start sets only the length, not the place in the reply.
TEST_F(CompleteBlocksTest, BlocksFollowTheTableInEntryOrder) {
    Load(2, {Block(1, 0, 100), Block(2, 1000, 1050)}, 150);
    EXPECT_TRUE(Walk(reply.size(), false));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 58, 100}, {2, 158, 50}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 1}));
}

// Entry 3 has End 400 below Start 500, so it takes no bytes: block 2 follows block 1 directly at
// 182, and entry 3 stays unwritten even on the final call.
TEST_F(CompleteBlocksTest, NegativeEntryOwnsNothingAndIsNeverAppended) {
    Load(2, {Block(1, 0, 100), Block(3, 500, 400), Block(2, 0, 50)}, 150);
    EXPECT_TRUE(Walk(reply.size(), true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 100}, {2, 182, 50}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 0, 1}));
}

// Three entries make an 82-byte header, so block 1 needs 182 received; later calls with more bytes
// do not append it again, and the empty block 3 ends where block 2 ends, at 232, so it comes with
// zero bytes in the same call.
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

// At 222 received, block 1 is whole and 40 of block 2's 100 bytes are in; the final call with the
// same count appends those 40 bytes but leaves block 2 unwritten, and block 3, with nothing
// received, is never handed over.
TEST_F(CompleteBlocksTest, FinalCallAppendsTheReceivedPartOfTheFirstIncompleteBlockOnly) {
    Load(2, {Block(1, 0, 100), Block(2, 0, 100), Block(3, 0, 100)}, 300);
    EXPECT_TRUE(Walk(82 + 100 + 40, false));
    EXPECT_TRUE(Walk(82 + 100 + 40, true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 100}, {2, 182, 40}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 0, 0}));
}

// 158 received ends exactly at the end of block 1; the final call makes no zero-byte append for
// block 2.
TEST_F(CompleteBlocksTest, FinalCallWithNothingOfTheNextBlockAppendsNothingMore) {
    Load(2, {Block(1, 0, 100), Block(2, 0, 100)}, 200);
    EXPECT_TRUE(Walk(158, true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 58, 100}}));
}

// The first call hands over all three and returns false for block 2's refusal; the second hands
// over only block 2 again, at the same offset 92, since the written blocks before and after still
// count in placing it.
TEST_F(CompleteBlocksTest, FailedBlockIsRetriedLaterWrittenOnesAreSkippedButCounted) {
    Load(2, {Block(1, 0, 10), Block(2, 0, 10), Block(3, 0, 10)}, 30);
    failing = {2};
    EXPECT_FALSE(Walk(reply.size(), false));
    failing.clear();
    EXPECT_TRUE(Walk(reply.size(), true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 82, 10}, {2, 92, 10}, {3, 102, 10}, {2, 92, 10}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 1, 1}));
}

// 73 received ends 5 bytes into block 2, and the final call's partial append of those 5 bytes is
// refused, so the call returns false.
TEST_F(CompleteBlocksTest, FailedPartialAppendMakesTheFinalCallFail) {
    Load(2, {Block(1, 0, 10), Block(2, 0, 10)}, 20);
    failing = {2};
    EXPECT_FALSE(Walk(58 + 15, true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 58, 10}, {2, 68, 5}}));
}

TEST_F(CompleteBlocksTest, LengthsSummingTo4GiBDoNotWrapBackIntoTheReceivedBytes) {
    // In 32 bits the fourth block would begin at 106 again, inside the bytes received.
    Load(2, {Block(1, 0, 0x7FFFFFFF), Block(2, 0, 0x7FFFFFFF), Block(3, 0, 2), Block(4, 0, 10)}, 10);
    // The first two lengths add to 0xFFFFFFFE and block 3 brings the sum to 0x100000000; only 10
    // block bytes follow the 106-byte header, so only the final call appends them, as the received
    // part of block 1, and nothing is marked written.
    EXPECT_TRUE(Walk(reply.size(), false));
    EXPECT_TRUE(Walk(reply.size(), true));
    EXPECT_EQ(appends, (std::vector<Append>{{1, 106, 10}}));
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// The walk that resumes where the previous call of the reply left off does what the walk from
// the first item does, call for call: same appends, results and Written flags.
TEST(ResumedBlockWalkTest, DoesWhatTheWalkFromTheFirstItemDoes) {
    // A fixed seed makes the 400 random rounds the same on every run.
    std::mt19937 random(20261215);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int round = 0; round < 400; ++round) {
        // Up to 11 entries, all with Start 100: End 50 owns no block, End 100 an empty one,
        // otherwise 0 to 39 bytes, and blocks sums the lengths.
        std::vector<ReplyEntrySpec> entries(below(12));
        std::uint64_t blocks = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].Serial = static_cast<std::uint32_t>(i + 1);
            entries[i].Start = 100;
            // Now and then no block, or an empty one.
            const std::uint32_t pick = below(6);
            entries[i].End = pick == 0 ? 50 : pick == 1 ? 100 : 100 + below(40);
            if (entries[i].End >= 100) blocks += entries[i].End - 100;
        }
        // Up to 4 bytes past the last block end the reply.
        const auto reply = BuildReply(2, entries, std::string(blocks + below(5), 'r'));
        const std::uint64_t headerLength = ReplyHeaderLength(static_cast<std::uint32_t>(entries.size()));
        TReplyItemList fresh, resumed;
        // Each list is parsed on its own so that the two walks keep their own Written flags.
        for (TReplyItemList* list : {&fresh, &resumed}) {
            std::uint64_t blocksEnd = headerLength;
            bool moreData = false;
            ASSERT_TRUE(ParseReplyTable(reply.data(), reply.size(), rkDayData, *list, blocksEnd, moreData));
        }
        std::set<std::uint32_t> failing;
        std::vector<Append> freshAppends, resumedAppends;
        // Makes a callback that records into the given vector and refuses the serials that are in
        // failing at the moment of the call.
        auto recorder = [&](std::vector<Append>& appends) -> TAppendBlock {
            return [&](const TDevFilesRequest& item, const std::uint8_t* bytes, std::uint32_t count) {
                appends.push_back({item.Serial, std::uint64_t(bytes - reply.data()), count});
                return failing.count(item.Serial) == 0;
            };
        };
        TBlockWalkPosition position;
        // Received in growing pieces, some appends failing for a while; broken off at times.
        std::uint64_t received = headerLength;
        // A third of the rounds stop at a random point within the block bytes; the others run to
        // the end of the reply and make no final call.
        const bool brokenOff = below(3) == 0;
        const std::uint64_t stop = brokenOff ? headerLength + below(static_cast<std::uint32_t>(blocks) + 1) : reply.size();
        for (bool final = false;;) {
            // failing is drawn anew before each pair of calls, so both walks meet the same
            // refusals.
            failing.clear();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (below(4) == 0) failing.insert(static_cast<std::uint32_t>(i + 1));
            }
            const bool freshResult = WriteCompleteBlocks(reply.data(), received, headerLength, fresh, final,
                                                         recorder(freshAppends));
            const bool resumedResult = WriteCompleteBlocks(reply.data(), received, headerLength, resumed, final,
                                                           recorder(resumedAppends), position);
            ASSERT_EQ(resumedResult, freshResult) << "round " << round << ", received " << received;
            ASSERT_EQ(resumedAppends, freshAppends) << "round " << round << ", received " << received;
            for (std::size_t i = 0; i < fresh.size(); ++i) ASSERT_EQ(resumed[i].Written, fresh[i].Written);
            if (final || (received == stop && !brokenOff)) break;
            // The reception's last call of a broken-off reply comes with what the one before had.
            final = received == stop;
            // Steps of 0 to 29 bytes, capped at stop; a step of 0 calls again with the same count.
            received = std::min<std::uint64_t>(stop, received + below(30));
        }
    }
}

// Next counts items from zero, and Offset is where the block of item Next begins.
TEST_F(CompleteBlocksTest, PositionPassesOnlyItemsDoneWith) {
    Load(2, {Block(1, 0, 10), Block(2, 50, 40), Block(3, 0, 10), Block(4, 0, 10), Block(5, 0, 10)}, 40);
    TBlockWalkPosition position;
    auto walk = [&](std::uint64_t received) {
        return WriteCompleteBlocks(reply.data(), received, headerLength, replies, false,
                                   [this](const TDevFilesRequest& item, const std::uint8_t*, std::uint32_t) {
                                       return failing.count(item.Serial) == 0;
                                   },
                                   position);
    };
    // The header is 130 bytes; block 1 at 130, no block for 2, then 3 at 140, 4 at 150, 5 at 160.
    failing = {3};
    // Block 3 spans 140 to 150, inside the 155 received, and is refused; block 4 ends at 160,
    // beyond them.
    EXPECT_FALSE(walk(155));
    EXPECT_EQ(position.Next, 2u) << "the item without a block is passed, the failed one holds the walk";
    EXPECT_EQ(position.Offset, 140u);
    failing.clear();
    EXPECT_TRUE(walk(165));
    EXPECT_EQ(position.Next, 4u) << "3 and 4 are written now; 5 is incomplete";
    EXPECT_EQ(position.Offset, 160u);
    EXPECT_EQ(Written(), (std::vector<std::uint8_t>{1, 0, 1, 1, 0}));
}

// The calls of one reply together look at every item about once, however many calls there are:
// a reply of many one-byte blocks that arrives a byte a call.
TEST_F(CompleteBlocksTest, ManyCallsOfOneReplyTakeTimeLinearInItsItems) {
    constexpr std::uint32_t kItems = 300000;
    // Each entry owns one byte, so the reply has 300000 block bytes and the loop makes 300001
    // calls, each with one byte more than the last.
    Load(2, std::vector<ReplyEntrySpec>(kItems, Block(7, 0, 1)), kItems);
    TBlockWalkPosition position;
    std::uint32_t appended = 0;
    const TAppendBlock append = [&](const TDevFilesRequest&, const std::uint8_t*, std::uint32_t) {
        ++appended;
        return true;
    };
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t received = headerLength; received <= reply.size(); ++received) {
        ASSERT_TRUE(WriteCompleteBlocks(reply.data(), received, headerLength, replies, false, append, position));
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Each block is appended exactly once over all the calls; the first call, at the header's end,
    // appends none.
    EXPECT_EQ(appended, kItems);
    // Walking from the first item, or on to the last, every call would take about 4.5e10 steps.
    EXPECT_LT(seconds, 5.0);
}

}  // namespace
