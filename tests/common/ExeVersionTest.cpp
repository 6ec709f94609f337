/*
 * Checks the executable version reader against small probe programs beside the test binary, each
 * carrying a different version block or none, and the two helpers it relies on: the text parser
 * that fills up to four numbers and the key that names a translation.
 */
#include <gtest/gtest.h>

#include "common/ExeVersion.h"
#include "support/TestSupport.h"

namespace {

struct ProbeCase {
    const char* probe;
    ExeVersionNumbers expected;
};

class ReadExeVersionTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ReadExeVersionTest, ReadsTheFileVersionTextOfTheFirstTranslation) {
    // Zeroed first, so the all-zero expectations also hold when nothing is read at all.
    ExeVersionNumbers version{};
    ReadExeVersion(testing_support::ProgramFolder() + "\\" + GetParam().probe + ".exe", version);
    EXPECT_EQ(version, GetParam().expected) << GetParam().probe;
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ReadExeVersionTest,
    ::testing::Values(ProbeCase{"version_probe_full", {1, 4, 0, 26}}, ProbeCase{"version_probe_two_numbers", {2, 1, 0, 0}},
                      ProbeCase{"version_probe_commas", {1, 0, 0, 0}}, ProbeCase{"version_probe_none", {0, 0, 0, 0}},
                      ProbeCase{"version_probe_no_translation", {0, 0, 0, 0}},
                      ProbeCase{"version_probe_english_first", {3, 2, 1, 0}},
                      ProbeCase{"version_probe_missing_file", {0, 0, 0, 0}}));

TEST(ExeVersionTest, KeepsTheNumbersItDoesNotRead) {
    ExeVersionNumbers version{9, 9, 9, 9};
    // Only the first two fields are replaced; the 9s stay in the other two.
    ParseVersionText("2.1", version);
    EXPECT_EQ(version, (ExeVersionNumbers{2, 1, 9, 9}));
    // A text with no leading number leaves every field as it was.
    ParseVersionText("x", version);
    EXPECT_EQ(version, (ExeVersionNumbers{2, 1, 9, 9}));
}

TEST(ExeVersionTest, TranslationKeyIsLanguageThenCodePageInUpperCaseHex) {
    // Four hex digits of language, then four of code page, in upper case even when the input is
    // written as 0x04b0.
    EXPECT_EQ(TranslationKey(0x0419, 0x04E3), "041904E3");
    EXPECT_EQ(TranslationKey(0x0409, 0x04b0), "040904B0");
}

}  // namespace
