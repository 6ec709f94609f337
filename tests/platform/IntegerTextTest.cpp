/*
 * Checks TryStrToInt and StrToIntDef against one table. Each case gives a text, whether it parses,
 * and its value. StrToIntDef must return that value, or the default 777 when the text is rejected.
 */
#include <gtest/gtest.h>

#include "platform/IntegerText.h"

namespace {

struct IntegerCase {
    const char* text;
    bool valid;
    std::int32_t value;
};

class IntegerTextTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextTest, ReadsAsTheClassLibraryDoes) {
    const IntegerCase& c = GetParam();
    const auto value = platform::TryStrToInt(c.text);
    ASSERT_EQ(value.has_value(), c.valid) << "text: [" << c.text << "]";
    if (c.valid) {
        EXPECT_EQ(*value, c.value) << "text: [" << c.text << "]";
    }
    // No valid case has the value 777, so a rejected text cannot pass as a parsed one.
    EXPECT_EQ(platform::StrToIntDef(c.text, 777), c.valid ? c.value : 777);
}

// Leading spaces are skipped, but tabs and trailing spaces are not. 0x, x and $ mark hex after an
// optional sign. Hex may fill all 32 bits and wraps, so 0xFFFFFFFF is -1, while decimal must fit
// an int32 and anything past 32 bits fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerTextTest,
    ::testing::Values(IntegerCase{"300", true, 300}, IntegerCase{"0", true, 0}, IntegerCase{"-5", true, -5},
                      IntegerCase{"+7", true, 7}, IntegerCase{"  42", true, 42}, IntegerCase{" 1234", true, 1234},
                      IntegerCase{"+1234", true, 1234}, IntegerCase{"-1234", true, -1234},
                      IntegerCase{"0x3C", true, 60}, IntegerCase{"0X3c", true, 60}, IntegerCase{"$3C", true, 60},
                      IntegerCase{"x3c", true, 60}, IntegerCase{"X3C", true, 60}, IntegerCase{"-$10", true, -16},
                      IntegerCase{"0xFFFFFFFF", true, -1}, IntegerCase{"2147483647", true, 2147483647},
                      IntegerCase{"-2147483648", true, INT32_MIN}, IntegerCase{"2147483648", false, 0},
                      IntegerCase{"-2147483649", false, 0}, IntegerCase{"0x100000000", false, 0},
                      IntegerCase{"99999999999999999999", false, 0}, IntegerCase{"", false, 0},
                      IntegerCase{"   ", false, 0}, IntegerCase{"abc", false, 0}, IntegerCase{"true", false, 0},
                      IntegerCase{"12a", false, 0}, IntegerCase{"42 ", false, 0}, IntegerCase{"1 2", false, 0},
                      IntegerCase{"0x", false, 0}, IntegerCase{"$", false, 0}, IntegerCase{"-", false, 0},
                      IntegerCase{"+-1", false, 0}, IntegerCase{"0x-1", false, 0}, IntegerCase{"\t5", false, 0}));

}  // namespace
