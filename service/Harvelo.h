#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "common/ExeVersion.h"
#include "service/DeviceRecords.h"
#include "service/ListReports.h"
#include "service/ListedSerials.h"
#include "service/ServiceManagerCalls.h"
#include "platform/Handle.h"
#include "platform/IniFile.h"
#include "platform/Lock.h"
#include "platform/Service.h"
#include "platform/Thread.h"
#include "platform/Timer.h"

// The service object: settings, lists, log and the life cycle of the service.
class THarvelo : public platform::TService {
public:
    THarvelo();
    ~THarvelo() override;

    LPHANDLER_FUNCTION GetServiceController() override;

    platform::TTimer DirTimer;
    platform::TTimer CheckDataTimer;

    // Events of the service module.
    void ServiceAfterInstall(platform::TService* sender);
    void ServiceExecute(platform::TService* sender);
    void ServiceStart(platform::TService* sender, bool& started);
    void ServiceAfterUninstall(platform::TService* sender);

    // The registered executable's folder (empty when it cannot be learned, with the reason in
    // ServiceFolderError); fills ExeVersion.
    std::string GetServiceFolder();
    ServiceManagerCalls ScmCalls;
    DWORD ServiceFolderError = ERROR_SUCCESS;

    // Daily log.
    void WriteLogLine(const std::string& text);

    // Settings file.
    void WriteDefaultSettings(platform::TIniFile& ini);
    void ReadSettings(platform::TIniFile& ini);
    bool CreateServerFolder(const std::string& server, std::uint16_t port);
    void ReloadSettings();
    std::string IniFileName() const { return ServiceFolder + "\\Harvelo.ini"; }

    // Server and device lists, from the DBF folder; Devices.txt.
    void UpdateServerList();
    void ClearServerLists();
    // One folder of the DBF tree (`relativePath` empty or ending in a backslash) and the folders
    // below it; device lists go to `target`, or to CommonList outside every server folder.
    void ScanDbfFolder(const std::string& dbfFolder, const std::string& relativePath, TGSMList* target, int depth);
    void ReadDeviceListFile(const std::string& dbfFolder, const std::string& relativePath, const std::string& fileName,
                            TGSMList& target);
    TServerEntry* FindServerEntry(const std::string& address, std::uint16_t port);

    // Password overrides, from the passwords folder; DispPasswords.txt.
    void UpdateDispPasswords();
    void ScanPasswordsFolder(const std::string& passwordsFolder, const std::string& relativePath, TDispPassList& list,
                             int depth);

    // Poll scheduler.
    void CheckDataTimerTimer(platform::TTimer* sender);
    void StartClientThread();
    void ClientThreadTerminated(platform::TThread* sender);
    static std::uint32_t TicksSince(std::uint32_t ticks);

    // Folder monitor.
    void StartMonitoring();
    void StopMonitoring();
    void DirTimerTimer(platform::TTimer* sender);

    // Copies of the folder settings, taken under StateLock, for threads other than the main one.
    std::string DataFolderCopy();
    std::string DBFFolderCopy();
    std::string PasswordsFolderCopy();

    ExeVersionNumbers ExeVersion{};
    platform::KernelHandle ClientDoneEvent;
    bool UpdatingServers = false;
    std::atomic<bool> LogEnabled{true};
    bool UpdatingPasswords = false;
    std::string ProxyHost;
    std::string ProxyUser;
    std::string ProxyPassword;
    std::int32_t ProxyVersion = 6;
    std::int32_t ProxyPort = 1080;
    std::atomic<bool> UseProxy{false};
    std::atomic<std::uint32_t> Period{0};
    std::atomic<std::uint32_t> ValidWeeks{0};
    std::atomic<bool> CheckTrips{false};
    std::uint32_t LastPollTicks = 0;
    std::string ServiceFolder;
    std::string DataFolder;
    std::string DBFFolder;
    std::string PasswordsFolder;
    platform::ChangeNotificationHandle ChangeHandles[3];  // DBF folder, passwords folder, service folder
    TGSMList CommonList;
    TDispPassList DispPasswords;
    TServerList Servers;
    std::uint32_t ChangeFlags = 0;
    platform::TLock StateLock;
    platform::TLock LogLock;

private:
    void LearnServiceFolder();
    void RunStopSteps();
    // A report's writes, each also telling the service manager that a long start goes on.
    ReportWrite WithStartProgress(const ReportWrite& write);

    // What each scan's lists hold, while it runs; the two rebuilds may run at once.
    ListedSerials listedDevices_;
    ListedSerials listedOverrides_;
    void MigrateLegacyServer(platform::TIniFile& ini, const std::string& section, bool needsUsing);
};

// The one service object, set once the constructor has returned.
extern THarvelo* Harvelo;

// The running download client, null when no poll runs. Read and written under StateLock;
// cleared only by the client's termination handler, which also sets ClientDoneEvent.
extern platform::TThread* ActiveClientThread;
