/*
 * Checks that a line written while the day's log file is read-only leaves the file unchanged, and
 * that writing resumes once the attribute is cleared. The test is skipped where the read-only
 * attribute does not refuse writing. TearDown clears the attribute so the temporary folder can be
 * removed even when an assertion stops the test midway.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/Harvelo.h"
#include "service/LogFormat.h"
#include "support/Facilities.h"
#include "support/TestSupport.h"

// The day's log file with the read-only attribute, where that refuses writing as on Windows.
namespace {

using testing_support::ReadFileBytes;
using testing_support::SplitCrLfLines;
using testing_support::TempFolder;

class DailyLogRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FACILITY(testing_support::ReadOnlyRefusesWriting(), "a read-only file does not refuse writing here");
        service_.ServiceFolder = folder_.Path();
    }
    void TearDown() override { ::SetFileAttributesA(TodaysLog().c_str(), FILE_ATTRIBUTE_NORMAL); }

    std::string TodaysLog() const {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        return folder_.Path() + "\\Logs\\" + LogFileName(now);
    }

    TempFolder folder_;
    THarvelo service_;
};

TEST_F(DailyLogRefusalTest, AReadOnlyLogDropsTheLinesUntilItCanBeWrittenAgain) {
    service_.WriteLogLine("first");
    const std::string before = ReadFileBytes(TodaysLog());
    ASSERT_EQ(SplitCrLfLines(before).size(), 1u);
    ASSERT_TRUE(::SetFileAttributesA(TodaysLog().c_str(), FILE_ATTRIBUTE_READONLY));

    service_.WriteLogLine("dropped");
    EXPECT_EQ(ReadFileBytes(TodaysLog()), before);

    ASSERT_TRUE(::SetFileAttributesA(TodaysLog().c_str(), FILE_ATTRIBUTE_NORMAL));
    service_.WriteLogLine("third");
    const auto lines = SplitCrLfLines(ReadFileBytes(TodaysLog()));
    ASSERT_EQ(lines.size(), 2u);
    // The stamp comes first, so only the last five characters are compared with the text.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), "third");
}

}  // namespace
