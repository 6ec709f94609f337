/*
 * Loads the service settings from its ini file. ReloadSettings first writes defaults for any
 * missing keys, then reads the values into the shared fields, moving legacy server keys into
 * server folders on the way. The folder strings are changed only under StateLock, while the number
 * and flag settings are stored through atomic stores. The Copy methods hand out the folders under
 * the lock.
 */
#include <mutex>

#include "platform/FileSystem.h"
#include "service/Harvelo.h"
#include "service/SettingsRules.h"

namespace {

constexpr char kCommon[] = "COMMON";
constexpr char kOnline[] = "ONLINE";
constexpr char kAddServer1[] = "ADDSERVER1";
constexpr std::int32_t kLegacyDefaultPort = 2226;

}  // namespace

void THarvelo::WriteDefaultSettings(platform::TIniFile& ini) {
    // The default is also stored in the field, because ReadSettings uses that field as the
    // fallback when it reads the key.
    if (!ini.ValueExists(kCommon, "DataFolder")) {
        const std::string folder = ServiceFolder + "\\Data";
        {
            std::lock_guard<platform::TLock> guard(StateLock);
            DataFolder = folder;
        }
        ini.WriteString(kCommon, "DataFolder", folder);
    }
    if (!ini.ValueExists(kCommon, "DBFFolder")) {
        const std::string folder = ServiceFolder + "\\DBF";
        {
            std::lock_guard<platform::TLock> guard(StateLock);
            DBFFolder = folder;
        }
        ini.WriteString(kCommon, "DBFFolder", folder);
    }
    if (!ini.ValueExists(kCommon, "WriteLog")) ini.WriteInteger(kCommon, "WriteLog", 1);
    if (!ini.ValueExists(kOnline, "Period")) ini.WriteInteger(kOnline, "Period", 300);
    if (!ini.ValueExists(kOnline, "ValidWeeks")) ini.WriteInteger(kOnline, "ValidWeeks", 0);
    if (!ini.ValueExists(kOnline, "CheckTrips")) ini.WriteBool(kOnline, "CheckTrips", false);
}

void THarvelo::ReadSettings(platform::TIniFile& ini) {
    const std::string dataFolder = ini.ReadString(kCommon, "DataFolder", DataFolderCopy());
    {
        std::lock_guard<platform::TLock> guard(StateLock);
        DataFolder = dataFolder;
    }
    const std::string dbfFolder = ini.ReadString(kCommon, "DBFFolder", DBFFolderCopy());
    {
        std::lock_guard<platform::TLock> guard(StateLock);
        DBFFolder = dbfFolder;
    }
    LogEnabled.store(ini.ReadInteger(kCommon, "WriteLog", 1) != 0);

    // ADDSERVER1 is migrated only when ONLINE still has a Server or Port key.
    if (ini.ValueExists(kOnline, "Server") || ini.ValueExists(kOnline, "Port")) {
        MigrateLegacyServer(ini, kOnline, false);
        if (ini.ValueExists(kAddServer1, "Server") || ini.ValueExists(kAddServer1, "Port")) {
            MigrateLegacyServer(ini, kAddServer1, true);
        }
    }

    // ProxyVersion is not read here, only kept within range: 0 becomes 4 and 7 becomes 5.
    ProxyVersion = ClampProxyVersion(ProxyVersion);

    const std::int32_t period = ini.ReadInteger(kOnline, "Period", 300);
    const bool checkTrips = ini.ReadBool(kOnline, "CheckTrips", false);
    const std::int32_t validWeeks = ini.ReadInteger(kOnline, "ValidWeeks", 0);
    // A Period of -5 becomes 1 and 7200 becomes 3600. A Period of 0 is kept, so a poll is due on
    // any tick more than 0 ms after the last one.
    Period.store(ClampPeriod(period));
    CheckTrips.store(checkTrips);
    ValidWeeks.store(ClampValidWeeks(validWeeks));

    std::lock_guard<platform::TLock> guard(StateLock);
    // Trailing backslashes are trimmed after reading, because callers append "\\" and a name to
    // these folders.
    DataFolder = platform::ExcludeTrailingBackslashes(DataFolder);
    DBFFolder = platform::ExcludeTrailingBackslashes(DBFFolder);
    // The passwords folder always lies under the service folder, ends in a backslash, and is never
    // read from the ini file.
    PasswordsFolder = ServiceFolder + "\\Passwords\\";
}

// The keys stay when the folder was wanted and could not be made, so a later reading retries.
void THarvelo::MigrateLegacyServer(platform::TIniFile& ini, const std::string& section, bool needsUsing) {
    const std::string server = TrimBlanksAndControls(ini.ReadString(section, "Server", ""));
    // The port is read as a 32-bit integer and cut to 16 bits, so 70000 becomes 4464.
    const auto port = static_cast<std::uint16_t>(ini.ReadInteger(section, "Port", kLegacyDefaultPort));
    // ONLINE migrates whenever a server name is given. ADDSERVER1 migrates only when its Using key
    // is also true.
    const bool wanted = !server.empty() && (!needsUsing || ini.ReadBool(section, "Using", false));
    // When there is no server name, or the entry is not in use, the keys are deleted without
    // making any folder.
    if (wanted && !CreateServerFolder(server, port)) return;
    ini.DeleteKey(section, "Server");
    ini.DeleteKey(section, "Port");
    if (needsUsing) ini.DeleteKey(section, "Using");
}

bool THarvelo::CreateServerFolder(const std::string& server, std::uint16_t port) {
    const std::string path = LegacyServerFolderPath(ServiceFolder, server, port);
    // Success is judged by whether the folder exists afterwards, so a folder that was already
    // there counts as made.
    if (!platform::DirectoryExists(path)) platform::CreateDir(path);
    return platform::DirectoryExists(path);
}

void THarvelo::ReloadSettings() {
    platform::TIniFile ini(IniFileName());
    // Defaults are written before reading, so every key that is read exists in the file.
    WriteDefaultSettings(ini);
    ReadSettings(ini);
}

std::string THarvelo::DataFolderCopy() {
    std::lock_guard<platform::TLock> guard(StateLock);
    return DataFolder;
}

std::string THarvelo::DBFFolderCopy() {
    std::lock_guard<platform::TLock> guard(StateLock);
    return DBFFolder;
}

std::string THarvelo::PasswordsFolderCopy() {
    std::lock_guard<platform::TLock> guard(StateLock);
    return PasswordsFolder;
}
