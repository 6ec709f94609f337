/*
 * Checks TIniFile by writing real INI text into a temporary folder and reading it back. It covers
 * key lookup, integer and flag parsing, the length limit on values, writing and deleting keys, and
 * the exception a failed write raises. The fixture's Write helper puts the given text into
 * Settings.ini and returns its path for the TIniFile under test.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

using platform::TIniFile;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& content) {
        const std::string path = folder_ / "Settings.ini";
        WriteFileBytes(path, content);
        return path;
    }
    TempFolder folder_;
};

TEST_F(IniFileTest, AKeyWithAnEmptyValueExistsAndReadsEmpty) {
    TIniFile ini(Write("[COMMON]\r\nDataFolder=\r\nWriteLog=1\r\n"));
    EXPECT_TRUE(ini.ValueExists("COMMON", "DataFolder"));
    // Section and key names match in any case.
    EXPECT_TRUE(ini.ValueExists("common", "datafolder"));
    EXPECT_FALSE(ini.ValueExists("COMMON", "DBFFolder"));
    EXPECT_FALSE(ini.ValueExists("ONLINE", "WriteLog"));
    // A key present with an empty value returns the empty text, not the default.
    EXPECT_EQ(ini.ReadString("COMMON", "DataFolder", "default"), "");
    EXPECT_EQ(ini.ReadString("COMMON", "DBFFolder", "default"), "default");
}

TEST_F(IniFileTest, IntegersFallBackToTheDefaultUnlessTheWholeTextIsANumber) {
    TIniFile ini(Write("[ONLINE]\r\nA=60\r\nB=0x3C\r\nC=letters\r\nD=\r\nE=-5\r\nF=12 ; note\r\n"));
    EXPECT_EQ(ini.ReadInteger("ONLINE", "A", 300), 60);
    // Hexadecimal with 0x is accepted: 0x3C is 60.
    EXPECT_EQ(ini.ReadInteger("ONLINE", "B", 300), 60);
    EXPECT_EQ(ini.ReadInteger("ONLINE", "C", 300), 300);
    EXPECT_EQ(ini.ReadInteger("ONLINE", "D", 300), 300);
    EXPECT_EQ(ini.ReadInteger("ONLINE", "E", 300), -5);
    EXPECT_EQ(ini.ReadInteger("ONLINE", "F", 300), 300);  // an inline ";" stays part of the value
    EXPECT_EQ(ini.ReadInteger("ONLINE", "Missing", 300), 300);
}

TEST_F(IniFileTest, FlagsAreIntegersThatAreNotZero) {
    TIniFile ini(Write("[ONLINE]\r\nA=2\r\nB=0\r\nC=true\r\n"));
    EXPECT_TRUE(ini.ReadBool("ONLINE", "A", false));
    EXPECT_FALSE(ini.ReadBool("ONLINE", "B", true));
    // Text that is not a number gives the default, so C reads as whichever default is passed.
    EXPECT_FALSE(ini.ReadBool("ONLINE", "C", false));
    EXPECT_TRUE(ini.ReadBool("ONLINE", "C", true));
}

TEST_F(IniFileTest, ALongValueIsCutTo2047Characters) {
    TIniFile ini(Write("[COMMON]\r\nLong=" + std::string(3000, 'a') + "\r\n"));
    // Of the 3000 characters, only the first 2047 come back.
    EXPECT_EQ(ini.ReadString("COMMON", "Long", ""), std::string(2047, 'a'));
}

TEST_F(IniFileTest, WritesAndDeletesKeys) {
    const std::string path = folder_ / "New.ini";
    {
        // The writer lives in its own scope, so it is gone before a second TIniFile reads the file
        // afresh.
        TIniFile ini(path);
        ini.WriteString("COMMON", "DataFolder", "C:\\Svc\\Data");
        ini.WriteInteger("ONLINE", "Period", -300);
        ini.WriteBool("ONLINE", "CheckTrips", true);
        ini.WriteBool("ONLINE", "Other", false);
        ini.WriteString("ONLINE", "Server", "x");
        ini.DeleteKey("ONLINE", "Server");
        // Deleting a key that was never there raises nothing.
        ini.DeleteKey("ONLINE", "NeverThere");
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("COMMON", "DataFolder", ""), "C:\\Svc\\Data");
    EXPECT_EQ(ini.ReadString("ONLINE", "Period", ""), "-300");
    // Flags are written as 1 and 0.
    EXPECT_EQ(ini.ReadString("ONLINE", "CheckTrips", ""), "1");
    EXPECT_EQ(ini.ReadString("ONLINE", "Other", ""), "0");
    EXPECT_FALSE(ini.ValueExists("ONLINE", "Server"));
}

TEST_F(IniFileTest, AFailedWriteRaisesUnableToWrite) {
    // The folder named in the path does not exist, so the write cannot succeed.
    const std::string path = folder_ / "missing folder\\Settings.ini";
    TIniFile ini(path);
    try {
        ini.WriteString("COMMON", "DataFolder", "x");
        FAIL() << "no exception";
    } catch (const platform::EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
}

}  // namespace
