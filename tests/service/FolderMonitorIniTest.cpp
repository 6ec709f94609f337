#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "InProcessMonitorFixture.h"
#include "platform/Handle.h"
#include "service/DirMonitor.h"

// When the monitor in this process reloads the settings: only for an ini whose last-write time
// has grown past the one it holds, and never in a run that began without a readable ini. A
// reload is seen in Period, which stays 0 until the settings are read. The checks that no
// reload came wait a fixed quiet time; the rebuilds before them rewrite the reports, attribute
// changes in the service folder that make the monitor look at the ini.
namespace {

using testing_support::PumpMessagesUntil;

constexpr DWORD kQuietMs = 1500;

FILETIME LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

FILETIME Later(FILETIME time, std::uint64_t ticks) {
    const std::uint64_t value = ((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) + ticks;
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The monitor opens the ini for a moment, without sharing its deletion, whenever the service
// folder's attributes change, as the rebuild's reports make them do: a rename over it meanwhile
// is refused, as on Windows, and is tried again, as an editor saving it would.
constexpr DWORD kReplaceLimitMs = 10000;

::testing::AssertionResult RenameOver(const std::string& from, const std::string& to) {
    DWORD error = 0;
    testing_support::PollUntil(
        [&] {
            error = ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : ::GetLastError();
            return error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION;
        },
        kReplaceLimitMs, 10);
    if (error == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot rename " << from << " over " << to << ": error " << error;
}

// New bytes under the given last-write time: written beside the file and renamed over it, so
// the monitor never meets the file with another time.
void ReplaceWithTime(const std::string& path, const std::string& bytes, const FILETIME& time) {
    const std::string fresh = path + ".new";
    {
        platform::KernelHandle file(::CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file) << fresh;
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
    }
    ASSERT_TRUE(RenameOver(fresh, path));
    const FILETIME now = LastWrite(path);
    ASSERT_EQ(::CompareFileTime(&now, &time), 0) << "the rename kept the time";
}

void SetLastWrite(const std::string& path, const FILETIME& time) {
    platform::KernelHandle file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

void ToggleReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attributes ^ FILE_ATTRIBUTE_READONLY));
}

class FolderMonitorIniTest : public InProcessMonitorFixture {
protected:
    FolderMonitorIniTest() { File("probe.txt", ""); }

    // The monitor has taken the ini's time at its start once it follows a change.
    void StartMonitoring() {
        OnServiceThread([this] { service_.StartMonitoring(); });
        ASSERT_TRUE(DirMonitorThread);
        Rebuild("DBF\\first.vmd");
    }

    // A new device list, and the rebuild that follows it.
    void Rebuild(const std::string& relativePath) {
        const int before = Rebuilds();
        File(relativePath, "12345: PASSWORD=pw;\r\n");
        ASSERT_TRUE(WhileMonitoring([&] { return Rebuilds() > before; }, 10000)) << "the monitor did not follow";
    }

    static void Quiet() { PumpMessagesUntil([] { return false; }, kQuietMs); }

    std::string Ini() const { return root_ / "Harvelo.ini"; }

    StandInServiceThread serviceThread_;
};

TEST_F(FolderMonitorIniTest, AnIniTimeEqualToTheStoredOneReloadsNothingOnlyAGreaterOne) {
    File("Harvelo.ini", "[ONLINE]\r\nPeriod=5\r\n");
    const FILETIME stored = LastWrite(Ini());
    StartMonitoring();

    ReplaceWithTime(Ini(), "[ONLINE]\r\nPeriod=7\r\n", stored);
    ToggleReadOnly(root_ / "probe.txt");
    Rebuild("DBF\\second.vmd");
    Quiet();
    EXPECT_EQ(service_.Period.load(), 0u) << "reloaded at an unchanged time";

    SetLastWrite(Ini(), Later(stored, 10000000));  // one second later
    ToggleReadOnly(root_ / "probe.txt");
    EXPECT_TRUE(WhileMonitoring([this] { return service_.Period.load() == 7; }, 10000)) << "no reload";
}

TEST_F(FolderMonitorIniTest, AMonitorThatFoundNoIniAtItsStartNeverReloads) {
    StartMonitoring();

    File("Harvelo.ini", "[ONLINE]\r\nPeriod=7\r\n");
    ToggleReadOnly(root_ / "probe.txt");
    Rebuild("DBF\\second.vmd");
    Quiet();
    EXPECT_EQ(service_.Period.load(), 0u);
    EXPECT_EQ(Read("Harvelo.ini"), "[ONLINE]\r\nPeriod=7\r\n") << "a reload writes the missing keys";
}

}  // namespace
