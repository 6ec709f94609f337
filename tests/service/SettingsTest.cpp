/*
 * Drives THarvelo's settings code on a Harvelo.ini in a temporary service folder. StartReading
 * repeats WriteDefaultSettings then ReadSettings, and ReloadSettings reads the file again on its
 * own. The tests cover the defaults, the clamps and fallbacks of numeric keys, the trimming of
 * folder texts, and the migration of legacy server keys into IP-port folders. Value and Has open a
 * new TIniFile on each call, so they report what is on disk rather than what the service holds.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "service/Harvelo.h"
#include "support/TestSupport.h"

using platform::TIniFile;
using testing_support::PathExists;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Set before any reading, because the default folders and IniFileName are built from the
    // service folder, as the missing-folder test below shows.
    void SetUp() override { service_.ServiceFolder = folder_.Path(); }

    std::string Ini() const { return folder_ / "Harvelo.ini"; }
    void WriteIni(const std::string& text) { WriteFileBytes(Ini(), text); }
    std::string Value(const char* section, const char* key) const {
        // The fallback text tells a missing key apart from one that is present with an empty
        // value.
        return TIniFile(Ini()).ReadString(section, key, "<missing>");
    }
    bool Has(const char* section, const char* key) const { return TIniFile(Ini()).ValueExists(section, key); }

    // What ServiceStart does with the file.
    void StartReading() {
        TIniFile ini(Ini());
        service_.WriteDefaultSettings(ini);
        service_.ReadSettings(ini);
    }

    TempFolder folder_;
    THarvelo service_;
};

// With no file, every default is written and then read back, so file and fields agree; the proxy
// fields are checked on the object only.
TEST_F(SettingsTest, AMissingFileIsCreatedWithTheSixDefaults) {
    StartReading();
    EXPECT_EQ(Value("COMMON", "DataFolder"), folder_ / "Data");
    EXPECT_EQ(Value("COMMON", "DBFFolder"), folder_ / "DBF");
    EXPECT_EQ(Value("COMMON", "WriteLog"), "1");
    EXPECT_EQ(Value("ONLINE", "Period"), "300");
    EXPECT_EQ(Value("ONLINE", "ValidWeeks"), "0");
    EXPECT_EQ(Value("ONLINE", "CheckTrips"), "0");
    EXPECT_EQ(service_.DataFolder, folder_ / "Data");
    EXPECT_EQ(service_.DBFFolder, folder_ / "DBF");
    EXPECT_EQ(service_.PasswordsFolder, folder_ / "Passwords\\");
    EXPECT_TRUE(service_.LogEnabled.load());
    EXPECT_EQ(service_.Period.load(), 300u);
    EXPECT_EQ(service_.ValidWeeks.load(), 0u);
    EXPECT_FALSE(service_.CheckTrips.load());
    EXPECT_EQ(service_.ProxyVersion, 5) << "the constructor's 6 is brought into 4..5";
    EXPECT_FALSE(service_.UseProxy.load());
    EXPECT_EQ(service_.ProxyPort, 1080);
}

struct ValueCase {
    // Each case writes a file holding only this one key. The four expected values are the fields
    // after reading, with the other keys at their defaults.
    const char* line;  // "SECTION/Key=value"
    std::uint32_t period;
    std::uint32_t validWeeks;
    bool checkTrips;
    bool logEnabled;
};

class SettingsValueTest : public SettingsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, ReadsWithTheClampsAndKeepsTheTextAsWritten) {
    const std::string line = GetParam().line;
    const std::string section = line.substr(0, line.find('/'));
    const std::string assignment = line.substr(line.find('/') + 1);
    WriteIni("[" + section + "]\r\n" + assignment + "\r\n");
    StartReading();
    EXPECT_EQ(service_.Period.load(), GetParam().period) << line;
    EXPECT_EQ(service_.ValidWeeks.load(), GetParam().validWeeks) << line;
    EXPECT_EQ(service_.CheckTrips.load(), GetParam().checkTrips) << line;
    EXPECT_EQ(service_.LogEnabled.load(), GetParam().logEnabled) << line;
    // The key's text must stay exactly as written even when the value read was clamped or fell
    // back. For example, Period=7200 stays in the file while Period reads 3600.
    const std::string key = assignment.substr(0, assignment.find('='));
    EXPECT_EQ(Value(section.c_str(), key.c_str()), assignment.substr(assignment.find('=') + 1))
        << "a key that is present is never rewritten";
}

// Period above 3600 is cut to 3600, a negative Period becomes 1 while 0 stays 0, and 0x and $
// prefixes read as hexadecimal (3C is 60). Letters, an empty text or a number too large fall back
// to 300. ValidWeeks is cut to 4, and -1 gives 0. CheckTrips and WriteLog are true for any nonzero
// number and keep their defaults on letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValueTest,
    ::testing::Values(ValueCase{"ONLINE/Period=7200", 3600, 0, false, true},
                      ValueCase{"ONLINE/Period=3600", 3600, 0, false, true},
                      ValueCase{"ONLINE/Period=-5", 1, 0, false, true}, ValueCase{"ONLINE/Period=0", 0, 0, false, true},
                      ValueCase{"ONLINE/Period=0x3C", 60, 0, false, true},
                      ValueCase{"ONLINE/Period=$3C", 60, 0, false, true},
                      ValueCase{"ONLINE/Period=letters", 300, 0, false, true},
                      ValueCase{"ONLINE/Period=", 300, 0, false, true},
                      ValueCase{"ONLINE/Period=99999999999", 300, 0, false, true},
                      ValueCase{"ONLINE/ValidWeeks=9", 300, 4, false, true},
                      ValueCase{"ONLINE/ValidWeeks=-1", 300, 0, false, true},
                      ValueCase{"ONLINE/ValidWeeks=3", 300, 3, false, true},
                      ValueCase{"ONLINE/CheckTrips=2", 300, 0, true, true},
                      ValueCase{"ONLINE/CheckTrips=letters", 300, 0, false, true},
                      ValueCase{"COMMON/WriteLog=0", 300, 0, false, false},
                      ValueCase{"COMMON/WriteLog=letters", 300, 0, false, true}));

struct FolderCase {
    const char* value;
    const char* expected;
};

class SettingsFolderTest : public SettingsTest, public ::testing::WithParamInterface<FolderCase> {};

// The same text is written for both folder keys, and both fields must come out trimmed alike.
TEST_P(SettingsFolderTest, FolderTextsLoseEveryTrailingBackslash) {
    WriteIni(std::string("[COMMON]\r\nDataFolder=") + GetParam().value + "\r\nDBFFolder=" + GetParam().value + "\r\n");
    StartReading();
    EXPECT_EQ(service_.DataFolder, GetParam().expected);
    EXPECT_EQ(service_.DBFFolder, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFolderTest,
                         ::testing::Values(FolderCase{"D:\\Store\\\\", "D:\\Store"}, FolderCase{"D:\\Store", "D:\\Store"},
                                           FolderCase{"D:\\", "D:"}, FolderCase{"\\\\\\", ""}, FolderCase{"", ""},
                                           FolderCase{"\"D:\\With Blank\\\"", "D:\\With Blank"}));

TEST_F(SettingsTest, LegacyServerBecomesAFolderInTheDbfFolderAndItsKeysGo) {
    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    WriteIni("[ONLINE]\r\nServer=  10.0.0.1 \r\n");
    StartReading();
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.1-2226"));
    EXPECT_FALSE(Has("ONLINE", "Server"));
    EXPECT_FALSE(Has("ONLINE", "Port"));
}

TEST_F(SettingsTest, LegacyPortTakesItsLow16Bits) {
    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    // 70000 does not fit in 16 bits: 70000 minus 65536 leaves 4464, which names the folder.
    WriteIni("[ONLINE]\r\nServer=10.0.0.2\r\nPort=70000\r\n");
    StartReading();
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.2-4464"));
    EXPECT_FALSE(Has("ONLINE", "Port"));
}

TEST_F(SettingsTest, LegacyPortAloneWantsNoFolderAndAddServer1IsHandled) {
    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    // Port alone makes no folder yet is still removed. Because ONLINE held a legacy key,
    // ADDSERVER1 with Using=1 gets a folder with its own port, 2400, and all three of its keys go.
    WriteIni("[ONLINE]\r\nPort=2300\r\n[ADDSERVER1]\r\nServer=10.0.0.3\r\nPort=2400\r\nUsing=1\r\n");
    StartReading();
    EXPECT_FALSE(Has("ONLINE", "Port"));
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.3-2400"));
    EXPECT_FALSE(Has("ADDSERVER1", "Server"));
    EXPECT_FALSE(Has("ADDSERVER1", "Port"));
    EXPECT_FALSE(Has("ADDSERVER1", "Using"));
}

TEST_F(SettingsTest, AddServer1WithoutUsingMakesNoFolderButLosesItsKeys) {
    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    // Using=0 only suppresses the folder; ADDSERVER1's keys are removed all the same.
    WriteIni("[ONLINE]\r\nServer=10.0.0.1\r\n[ADDSERVER1]\r\nServer=10.0.0.4\r\nUsing=0\r\n");
    StartReading();
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.1-2226"));
    EXPECT_FALSE(PathExists(folder_ / "DBF\\10.0.0.4-2226"));
    EXPECT_FALSE(Has("ADDSERVER1", "Server"));
    EXPECT_FALSE(Has("ADDSERVER1", "Using"));
}

TEST_F(SettingsTest, AddServer1IsLeftAloneWhenOnlineHoldsNoLegacyKey) {
    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    // ADDSERVER1 is migrated only together with a legacy ONLINE key, so here nothing is made and
    // nothing is removed.
    WriteIni("[ADDSERVER1]\r\nServer=10.0.0.4\r\nUsing=1\r\n");
    StartReading();
    EXPECT_FALSE(PathExists(folder_ / "DBF\\10.0.0.4-2226"));
    EXPECT_TRUE(Has("ADDSERVER1", "Server"));
    EXPECT_TRUE(Has("ADDSERVER1", "Using"));
}

TEST_F(SettingsTest, WithoutTheDbfFolderTheKeysStayUntilAReadingCanMakeTheFolder) {
    // There is no DBF folder yet, and reading does not make one, so the migration waits and every
    // legacy key stays.
    WriteIni("[ONLINE]\r\nServer=10.0.0.1\r\nPort=2226\r\n[ADDSERVER1]\r\nServer=10.0.0.5\r\nUsing=1\r\n");
    StartReading();
    EXPECT_TRUE(Has("ONLINE", "Server"));
    EXPECT_TRUE(Has("ONLINE", "Port"));
    EXPECT_TRUE(Has("ADDSERVER1", "Server"));
    EXPECT_TRUE(Has("ADDSERVER1", "Using"));
    EXPECT_FALSE(PathExists(folder_ / "DBF")) << "the DBF folder itself is not made here";

    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    // Once the folder exists, a reload migrates both servers and removes their keys.
    service_.ReloadSettings();
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.1-2226"));
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.5-2226"));
    EXPECT_FALSE(Has("ONLINE", "Server"));
    EXPECT_FALSE(Has("ADDSERVER1", "Server"));
}

TEST_F(SettingsTest, AMigratedFolderGoesToTheServiceFoldersDbfWhateverDbfFolderSays) {
    ASSERT_TRUE(platform::CreateDir(folder_ / "DBF"));
    ASSERT_TRUE(platform::CreateDir(folder_ / "Elsewhere"));
    // DBFFolder names another folder, yet the migration writes into the service folder's own DBF.
    WriteIni("[COMMON]\r\nDBFFolder=" + (folder_ / "Elsewhere") + "\r\n[ONLINE]\r\nServer=10.0.0.6\r\n");
    StartReading();
    EXPECT_EQ(service_.DBFFolder, folder_ / "Elsewhere");
    EXPECT_TRUE(platform::DirectoryExists(folder_ / "DBF\\10.0.0.6-2226"));
    EXPECT_FALSE(PathExists(folder_ / "Elsewhere\\10.0.0.6-2226"));
}

TEST_F(SettingsTest, AMissingDefaultThatCannotBeWrittenRaisesUnableToWrite) {
    // A service folder that does not exist makes the write of the first missing default fail.
    service_.ServiceFolder = folder_ / "missing";
    TIniFile ini(service_.IniFileName());
    try {
        service_.WriteDefaultSettings(ini);
        FAIL() << "no exception";
    } catch (const platform::EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + service_.IniFileName());
    }
    EXPECT_EQ(service_.DataFolder, folder_ / "missing\\Data") << "the default is stored before it is written";
    EXPECT_EQ(service_.Period.load(), 0u) << "nothing was read";
}

TEST_F(SettingsTest, ReloadTakesTheNewValues) {
    StartReading();
    TIniFile(Ini()).WriteString("ONLINE", "Period", "60");
    TIniFile(Ini()).WriteString("COMMON", "WriteLog", "0");
    // The trailing backslash written here is gone when the value is read, as in the folder cases
    // above.
    TIniFile(Ini()).WriteString("COMMON", "DataFolder", "E:\\Other\\");
    service_.ReloadSettings();
    EXPECT_EQ(service_.Period.load(), 60u);
    EXPECT_FALSE(service_.LogEnabled.load());
    EXPECT_EQ(service_.DataFolderCopy(), "E:\\Other");
}

}  // namespace
