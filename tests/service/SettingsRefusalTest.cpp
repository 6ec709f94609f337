/*
 * Runs the start's sequence, WriteDefaultSettings then ReadSettings, and also ReloadSettings,
 * against a Harvelo.ini marked read-only. A file that holds every key must be read with its bytes
 * untouched. A file lacking a key makes the reload raise EIniFileException before any value
 * changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "service/Harvelo.h"
#include "support/Facilities.h"
#include "support/TestSupport.h"

// A settings file with the read-only attribute, where that refuses writing as on Windows.
namespace {

using platform::TIniFile;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// All six keys that the defaults write are present, so WriteDefaultSettings has nothing to add and
// no write is attempted.
constexpr char kComplete[] =
    "[COMMON]\r\nDataFolder=D:\\Store\r\nDBFFolder=D:\\Lists\r\nWriteLog=1\r\n"
    "[ONLINE]\r\nPeriod=60\r\nValidWeeks=2\r\nCheckTrips=1\r\n";

class SettingsRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FACILITY(testing_support::ReadOnlyRefusesWriting(), "a read-only file does not refuse writing here");
        service_.ServiceFolder = folder_.Path();
    }
    void TearDown() override { ::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL); }

    std::string Ini() const { return folder_ / "Harvelo.ini"; }

    // The attribute is cleared first because an earlier call may have left the file read-only, and
    // the rewrite would then fail.
    void WriteReadOnlyIni(const std::string& text) {
        ::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileBytes(Ini(), text);
        ASSERT_TRUE(::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
    }

    void StartReading() {
        TIniFile ini(Ini());
        service_.WriteDefaultSettings(ini);
        service_.ReadSettings(ini);
    }

    TempFolder folder_;
    THarvelo service_;
};

TEST_F(SettingsRefusalTest, AReadOnlyFileThatHoldsEveryKeyIsReadAndNotWritten) {
    WriteReadOnlyIni(kComplete);
    StartReading();
    EXPECT_EQ(service_.Period.load(), 60u);
    EXPECT_EQ(service_.ValidWeeks.load(), 2u);
    EXPECT_EQ(service_.DataFolderCopy(), "D:\\Store");
    EXPECT_EQ(ReadFileBytes(Ini()), kComplete);
}

TEST_F(SettingsRefusalTest, AReloadThatCannotWriteAMissingKeyRaisesAndReadsNothing) {
    WriteReadOnlyIni(kComplete);
    StartReading();

    std::string lacking = kComplete;
    const std::string validWeeks = "ValidWeeks=2\r\n";
    lacking.erase(lacking.find(validWeeks), validWeeks.size());
    // The 9 is the length of Period=60. Period=90 in the changed file would show up in Period if
    // the reload had read anything before raising.
    const std::string changed = std::string(lacking).replace(lacking.find("Period=60"), 9, "Period=90");
    WriteReadOnlyIni(changed);
    try {
        service_.ReloadSettings();
        FAIL() << "no exception";
    } catch (const platform::EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + Ini());
    }
    EXPECT_EQ(service_.Period.load(), 60u) << "nothing was read";
    EXPECT_EQ(service_.ValidWeeks.load(), 2u);
    // The failed write leaves the file byte for byte as it was.
    EXPECT_EQ(ReadFileBytes(Ini()), changed);
}

}  // namespace
