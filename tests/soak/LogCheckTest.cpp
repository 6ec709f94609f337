/*
 * Tests the log-reading helpers on hand-made lines. A well-formed stamp is set against stamps with
 * a missing bracket or digit, an out-of-range field or a wrong separator. The CR LF rule for whole
 * files is checked, and block lines must parse only when they match the service's own formatting
 * exactly.
 */
#include <gtest/gtest.h>

#include "LogCheck.h"

// The soak's reading of the log must tell a torn line from a whole one, or it proves nothing.
namespace {

struct StampCase {
    const char* Line;
    bool Whole;
};

class StampedLineTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampedLineTest, TellsAWellFormedStampFromAnyOther) {
    std::string text;
    // The text is checked only for the accepted case, where it must be everything after the stamp.
    EXPECT_EQ(soak::SplitStampedLine(GetParam().Line, text), GetParam().Whole) << GetParam().Line;
    if (GetParam().Whole) {
        EXPECT_EQ(text, "Служба запущена");
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, StampedLineTest,
                         ::testing::Values(StampCase{"[15.01.2024 09:05:59] Служба запущена", true},
                                           StampCase{"[15.01.2024 09:05:59] ", false},
                                           StampCase{"15.01.2024 09:05:59] Служба запущена", false},
                                           StampCase{"[15.01.2024 09:05:5] Служба запущена", false},
                                           StampCase{"[32.01.2024 09:05:59] Служба запущена", false},
                                           StampCase{"[15.13.2024 09:05:59] Служба запущена", false},
                                           StampCase{"[15.01.2024 24:05:59] Служба запущена", false},
                                           StampCase{"[15.01.2024 09.05.59] Служба запущена", false},
                                           StampCase{"Служба запущена", false},
                                           StampCase{"", false}));

TEST(LogLinesTest, AFileMustEndEveryLineInCrLf) {
    bool whole = false;
    EXPECT_EQ(soak::SplitLogLines("a\r\nb\r\n", whole), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(whole);
    // A missing final CR LF still yields the last line but marks the file as not whole.
    EXPECT_EQ(soak::SplitLogLines("a\r\nb", whole), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(whole);
    soak::SplitLogLines("a\nb\r\n", whole);
    EXPECT_FALSE(whole) << "a lone line feed";
    soak::SplitLogLines("a\rb\r\n", whole);
    EXPECT_FALSE(whole) << "a lone carriage return";
}

TEST(BlockLineTest, GivesTheDayFileAndItsBytesOfAWholeLineOnly) {
    // 1234 is written with the separator between the 1 and the 234, so the parser must skip it and
    // the round trip must reproduce it.
    const auto block = soak::ParseBlockLine("0012345 - 15.01.24 (принято 1\xA0" "234 байта)", "\xA0");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Serial, 12345u);
    EXPECT_EQ(block->Date, "150124");
    EXPECT_EQ(block->Bytes, 1234u);
    EXPECT_EQ(soak::ParseBlockLine("0012345 - 15.01.24 (принято 0 байтов)", "\xA0")->Bytes, 0u);
    // Each torn line fails at a different point: a missing ")" or unit, no grouping, a count
    // ending that does not fit 1234, a six-digit serial, a missing year, or trailing bytes.
    for (const char* torn : {"0012345 - 15.01.24 (принято 1\xA0" "234 байт",
                             "0012345 - 15.01.24 (принято 1\xA0" "234",
                             "0012345 - 15.01.24 (принято 1234 байта)",
                             "0012345 - 15.01.24 (принято 1\xA0" "234 байтов)",
                             "012345 - 15.01.24 (принято 12 байтов)",
                             "0012345 - 15.01. (принято 12 байтов)",
                             "0012345 - 15.01.24 (принято 12 байтов)x"}) {
        EXPECT_FALSE(soak::ParseBlockLine(torn, "\xA0")) << torn;
    }
}

}  // namespace
