#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "support/Facilities.h"
#include "support/ServiceHarness.h"

// The installed service's monitor when a reload fails: its settings file lacks a key and has the
// read-only attribute, which refuses the service's writing here as on Windows. The reload is
// given up, the settings stay, the monitor follows every later change, and the next look at the
// file reads it again.
namespace {

using namespace testing_support;

constexpr char kUpdated[] = "Обновление списка серверов завершено";
constexpr DWORD kDeadlineMs = 10000;

std::uint64_t LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

class FolderMonitorRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FACILITY(ReadOnlyRefusesWriting(), "a read-only file does not refuse writing here");
        ASSERT_EQ(svc_.Install(), 0u);
    }

    void TearDown() override {
        ::SetFileAttributesA(Path("Harvelo.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
        if (started_) {
            EXPECT_TRUE(svc_.Stop());
        }
        if (HasFailure()) {
            for (const auto& line : LogTexts(svc_.folder)) std::printf("log: %s\n", line.c_str());
        }
    }

    std::string Path(const std::string& relativePath) const { return svc_.folder + "\\" + relativePath; }

    int Rebuilds() const {
        const std::vector<std::string> lines = LogTexts(svc_.folder);
        return static_cast<int>(std::count(lines.begin(), lines.end(), kUpdated));
    }

    ::testing::AssertionResult WaitUntil(const std::function<bool()>& done) const {
        return svc_.WhileRunning(done, kDeadlineMs);
    }

    // Retried while the service still holds the file.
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

    ::testing::AssertionResult Reports(const std::string& text) const {
        return WaitUntil([&] { return ReadWhenClosed("Devices.txt").find(text) != std::string::npos; });
    }

    // New contents under the same name and attributes: no change that the monitor is told of.
    void RewriteIniInPlace(const std::string& bytes) {
        platform::KernelHandle file(::CreateFileA(Path("Harvelo.ini").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_TRUE(::SetEndOfFile(file.get()));
    }

    InstalledService svc_;
    bool started_ = false;
};

TEST_F(FolderMonitorRefusalTest, AReloadThatCannotWriteItsFileLeavesTheSettingsAndTheMonitorGoesOn) {
    ASSERT_TRUE(svc_.Start());
    started_ = true;
    const int startRebuilds = Rebuilds();
    ASSERT_EQ(startRebuilds, 1);
    // The start's reports changed attributes in the service folder; let the monitor look at them
    // before the ini changes, or that look would find the change.
    PumpMessagesUntil([] { return false; }, 500);

    // Logging off and ValidWeeks missing; made read-only, which is what the monitor is told of.
    std::string ini = ReadWhenClosed("Harvelo.ini");
    const std::string validWeeks = "ValidWeeks=0\r\n";
    ASSERT_NE(ini.find("WriteLog=1"), std::string::npos) << ini;
    ASSERT_NE(ini.find(validWeeks), std::string::npos) << ini;
    ini.replace(ini.find("WriteLog=1"), 10, "WriteLog=0");
    ini.erase(ini.find(validWeeks), validWeeks.size());
    RewriteIniInPlace(ini);
    const std::uint64_t changed = LastWrite(Path("Harvelo.ini"));
    ASSERT_TRUE(::SetFileAttributesA(Path("Harvelo.ini").c_str(), FILE_ATTRIBUTE_READONLY));

    // The failed reload ends nothing: a new server folder is still followed, and logged, since
    // the settings stayed as they were.
    ASSERT_TRUE(platform::CreateDir(Path("DBF\\10.0.0.1-2226")));
    ASSERT_TRUE(Reports("10.0.0.1:2226")) << "the monitor no longer follows the DBF folder";
    EXPECT_TRUE(WaitUntil([&] { return Rebuilds() == startRebuilds + 1; })) << "logging went off";
    EXPECT_EQ(LastWrite(Path("Harvelo.ini")), changed);

    // Made writable, with no new last-write time: the file is read again and the key written back.
    // The rebuild's reports changed attributes too, and the monitor looks at each such change
    // before it re-arms. Windows keeps a change that comes meanwhile for the re-armed wait; Wine
    // drops it. So the monitor is let through the reports' changes first.
    PumpMessagesUntil([] { return false; }, 1000);
    ASSERT_TRUE(::SetFileAttributesA(Path("Harvelo.ini").c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(WaitUntil([&] { return LastWrite(Path("Harvelo.ini")) != changed; })) << "not read again";
    EXPECT_NE(ReadWhenClosed("Harvelo.ini").find(validWeeks), std::string::npos);

    ASSERT_TRUE(platform::CreateDir(Path("DBF\\10.0.0.2-2226")));
    ASSERT_TRUE(Reports("10.0.0.2:2226"));
    EXPECT_EQ(Rebuilds(), startRebuilds + 1) << "logging is off now";
}

}  // namespace
