/*
 * Checks NextSliceMs, which gives the next wait as the full slice or what is left of the limit,
 * and 0 once the limit is reached or passed. Also checks TicksBetween, which measures a span of
 * 32-bit tick counts correctly when the count wraps past zero.
 */
#include <gtest/gtest.h>

#include "client/SliceWait.h"

namespace {

struct SliceCase {
    std::uint32_t elapsed, limit, slice, expected;
};

void PrintTo(const SliceCase& c, std::ostream* out) {
    *out << "elapsed " << c.elapsed << " of " << c.limit << ", slice " << c.slice;
}

class NextSliceTest : public ::testing::TestWithParam<SliceCase> {};

// For example, 59600 ms elapsed of a 60000 ms limit with 500 ms slices leaves only 400 ms. A limit
// of 0 gives 0 at once.
TEST_P(NextSliceTest, IsTheSliceOrWhatIsLeftOfTheLimit) {
    const SliceCase& c = GetParam();
    EXPECT_EQ(NextSliceMs(c.elapsed, c.limit, c.slice), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextSliceTest,
                         ::testing::Values(SliceCase{0, 60000, 500, 500}, SliceCase{59499, 60000, 500, 500},
                                           SliceCase{59600, 60000, 500, 400}, SliceCase{59999, 60000, 500, 1},
                                           SliceCase{60000, 60000, 500, 0}, SliceCase{61000, 60000, 500, 0},
                                           SliceCase{0, 300, 500, 300}, SliceCase{0, 0, 500, 0}));

TEST(TicksBetweenTest, CountsAcrossTheWrapOfTheTickCount) {
    EXPECT_EQ(TicksBetween(1000, 1500), 500u);
    // 0x100 ticks up to the wrap, plus 0x100 after it, gives 0x200.
    EXPECT_EQ(TicksBetween(0xFFFFFF00u, 0x100u), 0x200u);
    EXPECT_EQ(TicksBetween(7, 7), 0u);
    // A limit reached across the wrap is reached.
    EXPECT_EQ(NextSliceMs(TicksBetween(0xFFFFFFFFu - 59000, 1000), 60000, 500), 0u);
}

}  // namespace
