/*
 * Drives the built service program through the service control manager with the InstalledService
 * harness: installing, starting, pausing, continuing, stopping and uninstalling it. The tests
 * check the registered configuration, the default settings written on install, the log lines of
 * each step, and which files remain. Other cases replace the settings file with a folder so that
 * install or start cannot write it, and one runs the program by hand outside the manager.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/Handle.h"
#include "platform/IniFile.h"
#include "support/ServiceHarness.h"

using platform::ServiceHandle;

namespace {

using namespace testing_support;

class ServiceControlManagerTest : public ::testing::Test {
protected:
    InstalledService svc_;
};

TEST_F(ServiceControlManagerTest, InstallRegistersTheServiceAndWritesTheDefaults) {
    ASSERT_EQ(svc_.Install(), 0u);
    ServiceHandle manager = OpenManager();
    ServiceHandle service = OpenHarvelo(manager);
    ASSERT_TRUE(service);

    DWORD needed = 0;
    ::QueryServiceConfigA(service.get(), nullptr, 0, &needed);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[needed]);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
    ASSERT_TRUE(::QueryServiceConfigA(service.get(), config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(std::string(config->lpBinaryPathName), "\"" + svc_.exe + "\"") << "quoted: the folder has a blank";
    EXPECT_EQ(std::string(config->lpDisplayName), "Velmora Загрузчик данных");
    // Fields that may come back as null pointers are compared as empty strings.
    EXPECT_EQ(std::string(config->lpServiceStartName ? config->lpServiceStartName : ""), "LocalSystem");
    EXPECT_EQ(std::string(config->lpDependencies ? config->lpDependencies : ""), "");
    EXPECT_EQ(std::string(config->lpLoadOrderGroup ? config->lpLoadOrderGroup : ""), "");

    ::QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    std::unique_ptr<unsigned char[]> descriptionBuffer(new unsigned char[needed]);
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONA*>(descriptionBuffer.get());
    ASSERT_TRUE(::QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, descriptionBuffer.get(), needed,
                                       &needed));
    EXPECT_EQ(std::string(description->lpDescription), "Обеспечивет загрузку бинарных данных с сервера Velmora.");

    // Install writes these defaults into the settings file next to the program.
    platform::TIniFile ini(svc_.folder + "\\Harvelo.ini");
    EXPECT_EQ(ini.ReadString("COMMON", "DataFolder", ""), svc_.folder + "\\Data");
    EXPECT_EQ(ini.ReadString("COMMON", "DBFFolder", ""), svc_.folder + "\\DBF");
    EXPECT_EQ(ini.ReadString("COMMON", "WriteLog", ""), "1");
    EXPECT_EQ(ini.ReadString("ONLINE", "Period", ""), "300");
    EXPECT_EQ(ini.ReadString("ONLINE", "ValidWeeks", ""), "0");
    EXPECT_EQ(ini.ReadString("ONLINE", "CheckTrips", ""), "0");
    EXPECT_FALSE(PathExists(svc_.folder + "\\Logs")) << "installing reads no settings and creates no folder";
    EXPECT_FALSE(PathExists(svc_.folder + "\\DBF"));
}

TEST_F(ServiceControlManagerTest, StartPauseContinueStopAndTheirLogLines) {
    ASSERT_EQ(svc_.Install(), 0u);
    ServiceHandle manager = OpenManager();
    ServiceHandle service = OpenHarvelo(manager);
    ASSERT_TRUE(::StartServiceA(service.get(), 0, nullptr)) << "error " << ::GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));

    SERVICE_STATUS status{};
    ASSERT_TRUE(::QueryServiceStatus(service.get(), &status));
    // The accepted controls must be exactly stop, pause/continue and shutdown, nothing more.
    EXPECT_EQ(status.dwControlsAccepted,
              static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN));
    // The start runs a server-list rebuild, whose two lines come before the start line and the
    // version line.
    EXPECT_EQ(LogTexts(svc_.folder),
              (std::vector<std::string>{"Обновление списка серверов", "Обновление списка серверов завершено",
                                        "Служба запущена", "Версия исполняемого файла 1.0.0.0"}));

    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status));
    EXPECT_TRUE(WaitForState(service, SERVICE_PAUSED));
    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_CONTINUE, &status));
    EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));

    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    EXPECT_EQ(LogTexts(svc_.folder),
              (std::vector<std::string>{"Обновление списка серверов", "Обновление списка серверов завершено",
                                        "Служба запущена", "Версия исполняемого файла 1.0.0.0", "Служба остановлена"}));
}

TEST_F(ServiceControlManagerTest, StopWhilePausedStops) {
    ASSERT_EQ(svc_.Install(), 0u);
    ServiceHandle manager = OpenManager();
    ServiceHandle service = OpenHarvelo(manager);
    ASSERT_TRUE(::StartServiceA(service.get(), 0, nullptr)) << "error " << ::GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    SERVICE_STATUS status{};
    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status));
    ASSERT_TRUE(WaitForState(service, SERVICE_PAUSED));
    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    // Stopping from the paused state still logs the stop line last.
    EXPECT_EQ(LogTexts(svc_.folder).back(), "Служба остановлена");
}

TEST_F(ServiceControlManagerTest, AStartThatCannotWriteItsSettingsFailsWithoutALogLine) {
    ASSERT_EQ(svc_.Install(), 0u);
    // A folder in the place of the file: nothing can be written to it (the tests run as root,
    // which a read-only attribute would not stop).
    const std::string ini = svc_.folder + "\\Harvelo.ini";
    ASSERT_TRUE(::DeleteFileA(ini.c_str()));
    ASSERT_TRUE(::CreateDirectoryA(ini.c_str(), nullptr));

    ServiceHandle manager = OpenManager();
    ServiceHandle service = OpenHarvelo(manager);
    ::StartServiceA(service.get(), 0, nullptr);
    EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
    EXPECT_FALSE(PathExists(svc_.folder + "\\Logs"));
}

TEST_F(ServiceControlManagerTest, UninstallRemovesTheRegistrationAndNoFile) {
    ASSERT_EQ(svc_.Install(), 0u);
    // A day file placed in the data store; after uninstall it must be unchanged byte for byte.
    const std::string dayFile = svc_.folder + "\\Data\\0012345\\0012345-240115.bin";
    ASSERT_TRUE(::CreateDirectoryA((svc_.folder + "\\Data").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((svc_.folder + "\\Data\\0012345").c_str(), nullptr));
    WriteFileBytes(dayFile, Pattern(1000, 1));
    ASSERT_TRUE(svc_.Start());
    ASSERT_TRUE(svc_.Stop());
    ASSERT_EQ(svc_.Uninstall(), 0u);
    ServiceHandle manager = OpenManager();
    EXPECT_FALSE(OpenHarvelo(manager));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_TRUE(PathExists(svc_.folder + "\\Harvelo.ini"));
    EXPECT_TRUE(PathExists(svc_.folder + "\\Logs"));
    // Uninstall removes only the registration and leaves the files made by the start.
    for (const char* name : {"DBF", "Passwords", "Devices.txt", "DispPasswords.txt"}) {
        EXPECT_TRUE(PathExists(svc_.folder + "\\" + name)) << name;
    }
    EXPECT_EQ(ReadFileBytesOrEmpty(dayFile), Pattern(1000, 1)) << "the store stays as it was";
}

TEST_F(ServiceControlManagerTest, AnInstallWhoseDefaultsCannotBeWrittenIsUndone) {
    ASSERT_TRUE(::CreateDirectoryA((svc_.folder + "\\Harvelo.ini").c_str(), nullptr));
    svc_.Install();  // its failure message box cannot show without a display and returns at once
    ServiceHandle manager = OpenManager();
    // The registration made before the settings failed must be gone.
    EXPECT_FALSE(OpenHarvelo(manager));
}

TEST(ServiceStartedByHandTest, WritesNothingAndEnds) {
    TempFolder folder;
    const std::string exe = folder / "Harvelo.exe";
    // The program is copied into an empty temporary folder, so anything it created there would
    // show.
    ASSERT_TRUE(::CopyFileA((testing_support::ProgramFolder() + "\\Harvelo.exe").c_str(), exe.c_str(), FALSE));
    // The dispatcher cannot connect outside the service control manager; Wine gives up after ~10 s.
    EXPECT_EQ(RunProgram("\"" + exe + "\"", 60000), 0u);
    EXPECT_FALSE(PathExists(folder / "Harvelo.ini"));
    EXPECT_FALSE(PathExists(folder / "Logs"));
    EXPECT_FALSE(PathExists(folder / "DBF"));
}

}  // namespace
