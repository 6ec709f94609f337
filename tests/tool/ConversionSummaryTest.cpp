/*
 * Checks StepSummaryLines, which turns a step's kind of entry, the count found and the count
 * renamed into the summary lines that step logs. Every SummaryCase runs through one parameterised
 * test. In the WorkedCounts set, found equals renamed and a single line is expected. In the
 * Failures set, fewer are renamed than found, so a second line is expected for the rest.
 */
#include <gtest/gtest.h>

#include "tool/ConversionSummary.h"

namespace {

// One expected outcome: which entries are counted, how many were found and renamed, and the exact
// lines the summary must give.
struct SummaryCase {
    CountedEntries entries;
    std::uint32_t found;
    std::uint32_t renamed;
    std::vector<std::string> lines;
};

class StepSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(StepSummaryTest, CountsWithTheRussianEndings) {
    const SummaryCase& c = GetParam();
    // The counts are streamed on failure so that a failing instance can be told apart from the
    // many others.
    EXPECT_EQ(StepSummaryLines(c.entries, c.found, c.renamed), c.lines) << c.found << " " << c.renamed;
}

using E = CountedEntries;

// The ending follows the number. 1 and 21 take one form, 2 and 22 another, and 5, 11 and 111 a
// third, so 11 and 111 catch a rule that looks only at the last digit. Zero found gives the
// nothing-to-convert line instead of a count.
INSTANTIATE_TEST_SUITE_P(
    WorkedCounts, StepSummaryTest,
    ::testing::Values(SummaryCase{E::Folders, 0, 0, {"Нет папок для преобразования"}},
                      SummaryCase{E::Files, 0, 0, {"Нет файлов для преобразования"}},
                      SummaryCase{E::Folders, 1, 1, {"Переименована 1 папка"}},
                      SummaryCase{E::Folders, 2, 2, {"Переименовано 2 папки"}},
                      SummaryCase{E::Folders, 5, 5, {"Переименовано 5 папок"}},
                      SummaryCase{E::Folders, 11, 11, {"Переименовано 11 папок"}},
                      SummaryCase{E::Folders, 21, 21, {"Переименована 21 папка"}},
                      SummaryCase{E::Folders, 22, 22, {"Переименовано 22 папки"}},
                      SummaryCase{E::Folders, 111, 111, {"Переименовано 111 папок"}},
                      SummaryCase{E::Files, 1, 1, {"Переименован 1 файл"}},
                      SummaryCase{E::Files, 2, 2, {"Переименовано 2 файла"}},
                      SummaryCase{E::Files, 5, 5, {"Переименовано 5 файлов"}},
                      SummaryCase{E::Files, 11, 11, {"Переименовано 11 файлов"}},
                      SummaryCase{E::Files, 21, 21, {"Переименован 21 файл"}},
                      SummaryCase{E::Files, 22, 22, {"Переименовано 22 файла"}},
                      SummaryCase{E::Files, 111, 111, {"Переименовано 111 файлов"}}));

// The second line counts found minus renamed: 23 found and 1 renamed gives "1 renamed" and "22 not
// renamed", each with its own ending. With nothing renamed, the first line still appears with 0.
INSTANTIATE_TEST_SUITE_P(
    Failures, StepSummaryTest,
    ::testing::Values(SummaryCase{E::Folders, 1, 0, {"Переименовано 0 папок", "Не переименована 1 папка"}},
                      SummaryCase{E::Files, 1, 0, {"Переименовано 0 файлов", "Не переименован 1 файл"}},
                      SummaryCase{E::Files, 3, 0, {"Переименовано 0 файлов", "Не переименовано 3 файла"}},
                      SummaryCase{E::Folders, 23, 1, {"Переименована 1 папка", "Не переименовано 22 папки"}},
                      SummaryCase{E::Files, 116, 5, {"Переименовано 5 файлов", "Не переименовано 111 файлов"}},
                      SummaryCase{E::Files, 32, 11, {"Переименовано 11 файлов", "Не переименован 21 файл"}}));

}  // namespace
