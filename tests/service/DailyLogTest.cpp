/*
 * Tests the service's daily log writer through WriteLogLine. It covers the stamp layout and code
 * page, one file per day under Logs, logging switched off, a deleted Logs folder, files held open
 * by other programs with different share modes, and lines from two threads. A final test replaces
 * LogClock with a clock that crosses midnight between readings, showing that file name and stamp
 * come from a single reading.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/Handle.h"
#include "platform/RegionalSettings.h"
#include "platform/Thread.h"
#include "service/Harvelo.h"
#include "service/LogClock.h"
#include "service/LogFormat.h"
#include "support/TestSupport.h"

using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::RemoveTree;
using testing_support::SplitCrLfLines;
using testing_support::TempFolder;

namespace {

// 1 bracket, 10 date, 1 space, 8 time, 1 bracket and 1 space make 22.
constexpr std::size_t kStampLength = 22;  // "[dd.mm.yyyy hh:mm:ss] "

class DailyLogTest : public ::testing::Test {
protected:
    void SetUp() override { service_.ServiceFolder = folder_.Path(); }

    std::string TodaysLog() const {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        return folder_.Path() + "\\Logs\\" + LogFileName(now);
    }
    std::vector<std::string> Lines() const { return SplitCrLfLines(ReadFileBytes(TodaysLog())); }

    TempFolder folder_;
    THarvelo service_;
};

TEST_F(DailyLogTest, LinesAreStampedAndAppendedToTheFileOfTheDay) {
    SYSTEMTIME before;
    ::GetLocalTime(&before);
    service_.WriteLogLine("Служба запущена");
    service_.WriteLogLine("second");
    const std::string text = ReadFileBytes(TodaysLog());
    const auto lines = SplitCrLfLines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Only the date part is compared with a stamp of the time read before writing, since the
    // seconds may move on between the two readings.
    EXPECT_EQ(lines[0].substr(0, 12), LogStamp(before, ":").substr(0, 12));  // "[dd.mm.yyyy "
    EXPECT_EQ(lines[0][3], '.');
    EXPECT_EQ(lines[0][14], ':');
    EXPECT_EQ(lines[0][17], ':');
    EXPECT_EQ(lines[0].substr(kStampLength - 2, 2), "] ");
    EXPECT_EQ(lines[0].substr(kStampLength), "\xD1\xEB\xF3\xE6\xE1\xE0 \xE7\xE0\xEF\xF3\xF9\xE5\xED\xE0")
        << "the text goes out in code page 1251, byte for byte";
    EXPECT_EQ(lines[1].substr(kStampLength), "second");
}

TEST_F(DailyLogTest, AnEmptyTextGivesTheStampAlone) {
    service_.WriteLogLine("");
    const std::string text = ReadFileBytes(TodaysLog());
    // The 22-byte stamp plus CR LF; from index 21 on only the stamp's trailing space and the line
    // end remain.
    ASSERT_EQ(text.size(), kStampLength + 2);
    EXPECT_EQ(text.substr(kStampLength - 1), " \r\n");
}

TEST_F(DailyLogTest, WithLoggingOffNothingIsCreated) {
    service_.LogEnabled = false;
    service_.WriteLogLine("dropped");
    // With logging off, not even the Logs folder is created.
    EXPECT_FALSE(PathExists(folder_ / "Logs"));
    service_.LogEnabled = true;
    service_.WriteLogLine("kept");
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(DailyLogTest, ADeletedLogFolderIsMadeAgain) {
    service_.WriteLogLine("one");
    RemoveTree(folder_ / "Logs");
    ASSERT_FALSE(PathExists(folder_ / "Logs"));
    service_.WriteLogLine("two");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(kStampLength), "two");
}

TEST_F(DailyLogTest, AFileHeldOpenForWritingDropsTheLinesButAReaderDoesNot) {
    service_.WriteLogLine("first");
    {
        // Sharing only reading conflicts with the service's open for writing, so the line is
        // dropped. The reader below shares writing, so the service can append.
        platform::KernelHandle writer(::CreateFileA(TodaysLog().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(writer);
        service_.WriteLogLine("dropped while another program writes");
    }
    {
        platform::KernelHandle reader(::CreateFileA(TodaysLog().c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader);
        service_.WriteLogLine("written while another program reads");
    }
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(kStampLength), "first");
    EXPECT_EQ(lines[1].substr(kStampLength), "written while another program reads");
}

class LoggingThread : public platform::TThread {
public:
    LoggingThread(THarvelo& service, int count) : service_(service), count_(count) {}

protected:
    void Execute() override {
        for (int i = 0; i < count_; ++i) service_.WriteLogLine("worker line " + std::to_string(i));
    }

private:
    THarvelo& service_;
    int count_;
};

TEST_F(DailyLogTest, LinesOfTwoThreadsAreWrittenWhole) {
    constexpr int kLines = 150;
    LoggingThread worker(service_, kLines);
    worker.Start();
    for (int i = 0; i < kLines; ++i) service_.WriteLogLine("main line " + std::to_string(i));
    worker.WaitFor();

    std::set<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        expected.insert("worker line " + std::to_string(i));
        expected.insert("main line " + std::to_string(i));
    }
    std::set<std::string> seen;
    for (const std::string& line : Lines()) {
        // Each line must be longer than its stamp before the text is cut off.
        ASSERT_GT(line.size(), kStampLength);
        seen.insert(line.substr(kStampLength));
    }
    EXPECT_EQ(seen, expected);
    // The set drops duplicates, so the count also checks that no line was written twice or split
    // in two.
    EXPECT_EQ(Lines().size(), 2u * kLines);
}

// A clock that stands one millisecond before the new year at its first reading and in the new
// year at every later one.
std::atomic<int> midnightReadings{0};

// SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, millisecond. The
// first reading is the last millisecond of a year; every later reading is the first instant of the
// next year.
SYSTEMTIME ClockAtMidnight() {
    SYSTEMTIME time{};
    if (midnightReadings++ == 0) {
        time = SYSTEMTIME{2026, 12, 4, 31, 23, 59, 59, 999};
    } else {
        time = SYSTEMTIME{2027, 1, 5, 1, 0, 0, 0, 0};
    }
    return time;
}

TEST_F(DailyLogTest, ALineAcrossMidnightTakesItsFileAndItsStampFromOneReading) {
    // Resetting the counter makes the writer's first reading the one before midnight. Restoring
    // LogClock right after the single write keeps later tests on the system time.
    midnightReadings = 0;
    LogClock = &ClockAtMidnight;
    service_.WriteLogLine("at midnight");
    LogClock = &SystemLocalTime;

    const std::string logs = folder_ / "Logs";
    // Neither the new day's file nor a new-day stamp may appear, since both come from the first
    // reading; TimeSeparator follows the regional settings the stamp uses.
    EXPECT_FALSE(PathExists(logs + "\\RecieveData_270101.log"));
    const std::string expected = "[31.12.2026 23" + platform::TimeSeparator() + "59" + platform::TimeSeparator() +
                                 "59] at midnight\r\n";
    EXPECT_EQ(testing_support::ReadFileBytesOrEmpty(logs + "\\RecieveData_261231.log"), expected);
}

}  // namespace
