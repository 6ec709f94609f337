#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "support/ServiceHarness.h"

// The folder monitor of the installed service, with the real change notifications.
// - Waits poll the log and the files' last-write times against a deadline; only the checks
//   that something did not happen wait a fixed time, long enough for a burst's timer to have
//   fired twice.
// - The service creates its reports and rewrites its ini sharing no reading, and a rewrite
//   that meets a reader is dropped. So a test opens such a file only once its rewrite has been
//   seen (a newer last-write time, which needs no handle, or the rebuild's last log line), and
//   then only retries while the writer still holds it.
// - No test makes a server folder, so a poll that falls due (the tick count may already exceed
//   Period) only logs.
namespace {

using namespace testing_support;

constexpr char kUpdating[] = "Обновление списка серверов";
constexpr char kUpdated[] = "Обновление списка серверов завершено";
constexpr char kDevices[] = "Devices.txt";
constexpr char kOverrides[] = "DispPasswords.txt";
constexpr char kIni[] = "Harvelo.ini";
constexpr DWORD kDeadlineMs = 10000;
constexpr DWORD kQuietMs = 1500;
// A burst's rebuild comes 500 ms after its first change was reported; the timer may fire a
// little early, never much.
constexpr std::int64_t kBurstDelayFloorMs = 450;
constexpr std::uint64_t kTicksPerMs = 10000;  // FILETIME counts 100 ns

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::uint64_t NowTicks() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

std::int64_t MsBetween(std::uint64_t earlier, std::uint64_t later) {
    return (static_cast<std::int64_t>(later) - static_cast<std::int64_t>(earlier)) / static_cast<std::int64_t>(kTicksPerMs);
}

// Opens no handle, so it never stands in the way of the service's writes.
std::uint64_t LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return Ticks(data.ftLastWriteTime);
}

void SetLastWrite(const std::string& path, std::uint64_t ticks) {
    platform::KernelHandle file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

// New contents under the same name: no name or attribute of the file changes.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_TRUE(::SetEndOfFile(file.get()));
}

void ToggleReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attributes ^ FILE_ATTRIBUTE_READONLY));
}

std::string DeviceLine(std::uint32_t serial) {
    return std::to_string(serial) + ": PASSWORD=pw;\r\n";
}

std::string Serial7(std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%07u", serial);
    return text;
}

class FolderMonitorScmTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(svc_.Install(), 0u); }

    void TearDown() override {
        if (started_) {
            EXPECT_TRUE(svc_.Stop());
        }
        if (HasFailure()) {
            for (const auto& line : LogTexts(svc_.folder)) std::printf("log: %s\n", line.c_str());
        }
    }

    // The lines counted from here on are those after the start.
    void StartService() {
        ASSERT_TRUE(svc_.Start());
        started_ = true;
        startLines_ = LogTexts(svc_.folder).size();
        ASSERT_GE(startLines_, 2u);
    }

    // How often a line stands in the log after the start's own lines.
    int CountSinceStart(const std::string& text) const {
        const std::vector<std::string> lines = LogTexts(svc_.folder);
        if (lines.size() <= startLines_) return 0;
        return static_cast<int>(std::count(lines.begin() + static_cast<std::ptrdiff_t>(startLines_), lines.end(), text));
    }

    std::string Path(const std::string& relativePath) const { return svc_.folder + "\\" + relativePath; }

    void Put(const std::string& relativePath, const std::string& bytes) {
        const std::string path = Path(relativePath);
        platform::ForceDirectories(platform::ExtractFilePath(path));
        WriteFileBytes(path, bytes);
    }

    std::uint64_t Written(const std::string& relativePath) const { return LastWrite(Path(relativePath)); }

    // The file has been written since `before` was taken.
    ::testing::AssertionResult WaitForRewrite(const std::function<std::uint64_t()>& written,
                                              std::uint64_t before) const {
        return WaitUntil([&] { return written() != before; });
    }
    ::testing::AssertionResult WaitForRewrite(const std::string& relativePath, std::uint64_t before) const {
        return WaitForRewrite([&] { return Written(relativePath); }, before);
    }

    // For a file that no rewrite is due to meet: retried while its writer still holds it.
    std::string ReadWhenClosed(const std::string& relativePath) const {
        std::string bytes = "<unreadable>";
        WaitUntil([&] {
            try {
                bytes = ReadFileBytes(Path(relativePath));
                return true;
            } catch (const std::runtime_error&) {
                return false;
            }
        });
        return bytes;
    }

    // The device lines of Devices.txt.
    std::set<std::string> ListedDevices() const {
        std::set<std::string> devices;
        for (const auto& line : SplitCrLfLines(ReadWhenClosed(kDevices))) {
            if (!line.empty() && line[0] == '\t') devices.insert(line.substr(1));
        }
        return devices;
    }

    bool Listed(std::uint32_t serial) const { return ListedDevices().count(Serial7(serial)) != 0; }

    ::testing::AssertionResult WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kDeadlineMs) const {
        return svc_.WhileRunning(done, timeoutMs);
    }

    static void Quiet() { PumpMessagesUntil([] { return false; }, kQuietMs); }

    // The reports that the last rebuild rewrote changed attributes in the service folder, and
    // the idle monitor may look at the ini's time for them only now: before a test changes the
    // ini, it lets the monitor get there, or that look would already find the change.
    static void LetTheMonitorCatchUp() { PumpMessagesUntil([] { return false; }, 500); }

    // The ini as installed, rewritten in place with logging off and ValidWeeks missing: a reload
    // writes the missing key back, so a rewrite of the file tells that the settings were read.
    void RewriteIniWithoutLogging() {
        std::string ini = ReadWhenClosed(kIni);
        const std::string writeLog = "WriteLog=1";
        const std::string validWeeks = "ValidWeeks=0\r\n";
        ASSERT_NE(ini.find(writeLog), std::string::npos) << ini;
        ASSERT_NE(ini.find(validWeeks), std::string::npos) << ini;
        ini.replace(ini.find(writeLog), writeLog.size(), "WriteLog=0");
        ini.erase(ini.find(validWeeks), validWeeks.size());
        RewriteInPlace(Path(kIni), ini);
    }

    // After a reload with logging off: a new device list is still read, and its rebuild adds no
    // line to the one rebuild logged before the reload.
    void ExpectARebuildWithoutLogLines() {
        const std::uint64_t reported = Written(kDevices);
        Put("DBF\\second.vmd", DeviceLine(22222));
        ASSERT_TRUE(WaitForRewrite(kDevices, reported));
        EXPECT_TRUE(Listed(22222));
        EXPECT_EQ(CountSinceStart(kUpdating), 1);
        EXPECT_EQ(CountSinceStart(kUpdated), 1);
    }

    InstalledService svc_;
    bool started_ = false;
    std::size_t startLines_ = 0;
};

TEST_F(FolderMonitorScmTest, TenCopiesWithinABurstGiveOneRebuildAndALaterCopyAnother) {
    for (std::uint32_t i = 0; i <= 10; ++i) Put("src\\" + std::to_string(i) + ".vmd", DeviceLine(20000 + i));
    StartService();

    // Spread over the burst, so that the monitor wakes for several of them.
    const std::uint64_t burstStart = NowTicks();
    for (std::uint32_t i = 0; i < 10; ++i) {
        if (i > 0) ::Sleep(25);
        const std::string name = std::to_string(i) + ".vmd";
        ASSERT_TRUE(::CopyFileA(Path("src\\" + name).c_str(), Path("DBF\\" + name).c_str(), FALSE));
    }
    ASSERT_LT(MsBetween(burstStart, NowTicks()), 300) << "the copies took too long to form one burst";

    ASSERT_TRUE(WaitUntil([&] { return CountSinceStart(kUpdated) >= 1; }));
    EXPECT_GE(MsBetween(burstStart, Written(kDevices)), kBurstDelayFloorMs);
    EXPECT_EQ(ListedDevices().size(), 10u);

    // At least 700 ms after the first copy, and after the first rebuild, so it cannot join it.
    ::Sleep(static_cast<DWORD>(std::max<std::int64_t>(0, 700 - MsBetween(burstStart, NowTicks()))));
    const std::uint64_t lateCopy = NowTicks();
    ASSERT_TRUE(::CopyFileA(Path("src\\10.vmd").c_str(), Path("DBF\\10.vmd").c_str(), FALSE));
    ASSERT_TRUE(WaitUntil([&] { return CountSinceStart(kUpdated) >= 2; }));
    EXPECT_GE(MsBetween(lateCopy, Written(kDevices)), kBurstDelayFloorMs);
    EXPECT_TRUE(Listed(20010));

    Quiet();
    EXPECT_EQ(CountSinceStart(kUpdating), 2);
    EXPECT_EQ(CountSinceStart(kUpdated), 2);
}

TEST_F(FolderMonitorScmTest, RewritingADeviceListInPlaceIsNotReported) {
    Put("DBF\\list.vmd", DeviceLine(12345));
    StartService();
    const std::uint64_t reported = Written(kDevices);

    RewriteInPlace(Path("DBF\\list.vmd"), DeviceLine(12345) + DeviceLine(54321));
    Quiet();
    EXPECT_EQ(CountSinceStart(kUpdating), 0);
    EXPECT_EQ(Written(kDevices), reported);

    // The monitor still follows names: the rebuild of a new file reads the rewritten one too.
    Put("DBF\\other.vmd", DeviceLine(33333));
    ASSERT_TRUE(WaitUntil([&] { return CountSinceStart(kUpdated) >= 1; }));
    EXPECT_TRUE(Listed(33333));
    EXPECT_TRUE(Listed(54321));
}

// Both folders changed within one burst, the passwords folder first: the server list is still
// rebuilt first, and the overrides after it.
TEST_F(FolderMonitorScmTest, ABurstInBothFoldersRebuildsTheServerListFirst) {
    StartService();
    const std::uint64_t overridesBefore = Written(kOverrides);
    const std::uint64_t burstStart = NowTicks();
    Put("Passwords\\0012345.psw", "secret");
    Put("DBF\\list.vmd", DeviceLine(12345));

    ASSERT_TRUE(WaitUntil([&] { return CountSinceStart(kUpdated) >= 1; }));
    ASSERT_TRUE(WaitForRewrite(kOverrides, overridesBefore));
    EXPECT_EQ(ReadWhenClosed(kOverrides), "Dev count: 1\r\n0012345\r\n");
    EXPECT_TRUE(Listed(12345));
    EXPECT_GE(MsBetween(burstStart, Written(kDevices)), kBurstDelayFloorMs);
    EXPECT_LT(Written(kDevices), Written(kOverrides));
    EXPECT_EQ(CountSinceStart(kUpdated), 1);
}

// Each case adds a file in a folder two levels below a watched folder. It relies on the start's
// rebuild having read that folder after the watch was set: under Wine a subtree watch sees a
// subfolder's changes only from then on; Windows watches the whole subtree anyway.
struct SubfolderCase {
    const char* name;
    const char* folder;
    const char* file;
    const char* content;
    const char* report;
    const char* expected;
};

class FolderMonitorSubfolderTest : public FolderMonitorScmTest,
                                   public ::testing::WithParamInterface<SubfolderCase> {};

TEST_P(FolderMonitorSubfolderTest, AChangeInASubfolderIsReportedLikeOneInTheFolder) {
    const SubfolderCase& c = GetParam();
    platform::ForceDirectories(Path(c.folder));
    StartService();
    const std::uint64_t before = Written(c.report);

    Put(std::string(c.folder) + "\\" + c.file, c.content);
    ASSERT_TRUE(WaitForRewrite(c.report, before));
    EXPECT_EQ(ReadWhenClosed(c.report), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BothTrees, FolderMonitorSubfolderTest,
    ::testing::Values(SubfolderCase{"DbfTree", "DBF\\Город\\Склад", "list.vmd", "12345: PASSWORD=pw;\r\n", kDevices,
                                    "Общий список\r\n\t0012345\r\n"},
                      SubfolderCase{"PasswordsTree", "Passwords\\Город\\Склад", "0054321.psw", "pw", kOverrides,
                                    "Dev count: 1\r\n0054321\r\n"}),
    [](const ::testing::TestParamInfo<SubfolderCase>& info) { return std::string(info.param.name); });

// A settings change is read at the next attribute change of the service folder, here the
// rewrite of Devices.txt by a rebuild, and not before.
TEST_F(FolderMonitorScmTest, ASettingsChangeIsReadAtTheNextAttributeChangeOfTheServiceFolder) {
    StartService();
    LetTheMonitorCatchUp();
    RewriteIniWithoutLogging();
    const std::uint64_t changed = Written(kIni);

    Put("DBF\\first.vmd", DeviceLine(11111));
    ASSERT_TRUE(WaitUntil([&] { return CountSinceStart(kUpdated) >= 1; })) << "logging went off before the rebuild";
    ASSERT_TRUE(WaitForRewrite(kIni, changed)) << "no reload after the rebuild";

    ExpectARebuildWithoutLogLines();
}

TEST_F(FolderMonitorScmTest, AnOlderSettingsFileReloadsNothingUntilItsTimePassesTheStoredOne) {
    constexpr std::uint64_t kHour = 3600 * 1000 * kTicksPerMs;
    Put("probe.txt", "");
    StartService();
    LetTheMonitorCatchUp();
    const std::uint64_t stored = Written(kIni);
    RewriteIniWithoutLogging();
    SetLastWrite(Path(kIni), stored - 24 * kHour);
    const std::uint64_t older = Written(kIni);

    ToggleReadOnly(Path("probe.txt"));
    Quiet();
    EXPECT_EQ(Written(kIni), older);
    Put("DBF\\first.vmd", DeviceLine(11111));
    ASSERT_TRUE(WaitUntil([&] { return CountSinceStart(kUpdated) >= 1; })) << "an older file was read";
    Quiet();
    EXPECT_EQ(Written(kIni), older);

    SetLastWrite(Path(kIni), stored + kHour);
    const std::uint64_t newer = Written(kIni);
    ToggleReadOnly(Path("probe.txt"));
    ASSERT_TRUE(WaitForRewrite(kIni, newer)) << "no reload of a newer file";
    ExpectARebuildWithoutLogLines();
}

// The DBF folder's parent does not exist, so the folder cannot be made one level deep and not
// be watched: the monitor ends at once, and the service runs on with the lists of its start.
TEST_F(FolderMonitorScmTest, ADbfFolderThatCannotBeWatchedEndsTheMonitorAndTheServiceRunsOn) {
    const std::string unwatchable = svc_.root / "missing\\DBF";
    ASSERT_TRUE(::WritePrivateProfileStringA("COMMON", "DBFFolder", unwatchable.c_str(), Path(kIni).c_str()));
    StartService();
    EXPECT_FALSE(PathExists(unwatchable));
    EXPECT_EQ(ReadWhenClosed(kDevices), "Общий список пуст\r\n");
    EXPECT_EQ(ReadWhenClosed(kOverrides), "Dev count: 0\r\n");
    const std::uint64_t reported = Written(kOverrides);

    Put("Passwords\\0012345.psw", "secret");
    Quiet();
    EXPECT_EQ(Written(kOverrides), reported);
    platform::ServiceHandle manager = OpenManager();
    EXPECT_EQ(CurrentState(OpenHarvelo(manager)), static_cast<DWORD>(SERVICE_RUNNING));
}

}  // namespace
