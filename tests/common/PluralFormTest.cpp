/*
 * Checks GetPluralForm against a table of counts: counts ending in 1 but not 11 give One, those
 * ending in 2 to 4 but not 12 to 14 give Few, and every other count, zero included, gives Many.
 */
#include <gtest/gtest.h>

#include "common/PluralForm.h"

namespace {

struct PluralCase {
    std::uint64_t count;
    PluralForm form;
};

class PluralFormTest : public ::testing::TestWithParam<PluralCase> {};

TEST_P(PluralFormTest, FollowsTheRussianRule) {
    EXPECT_EQ(GetPluralForm(GetParam().count), GetParam().form) << GetParam().count;
}

// The last case, 2^32 + 5, ends in 01 and must be One; a count cut to 32 bits would become 5 and
// fall to Many.
INSTANTIATE_TEST_SUITE_P(
    Counts, PluralFormTest,
    ::testing::Values(PluralCase{1, PluralForm::One}, PluralCase{21, PluralForm::One}, PluralCase{101, PluralForm::One},
                      PluralCase{2, PluralForm::Few}, PluralCase{3, PluralForm::Few}, PluralCase{4, PluralForm::Few},
                      PluralCase{22, PluralForm::Few}, PluralCase{24, PluralForm::Few},
                      PluralCase{1234, PluralForm::Few}, PluralCase{0, PluralForm::Many},
                      PluralCase{5, PluralForm::Many}, PluralCase{11, PluralForm::Many},
                      PluralCase{12, PluralForm::Many}, PluralCase{14, PluralForm::Many},
                      PluralCase{20, PluralForm::Many}, PluralCase{25, PluralForm::Many},
                      PluralCase{30, PluralForm::Many}, PluralCase{111, PluralForm::Many},
                      PluralCase{112, PluralForm::Many}, PluralCase{512, PluralForm::Many},
                      PluralCase{4294967301ull, PluralForm::One}));

}  // namespace
