/*
 * Installs the service, fills its DBF and Passwords folders, starts it through the service control
 * manager and checks what the start leaves behind. That covers the two reports Devices.txt and
 * DispPasswords.txt, their read-only attribute, the order of the log lines and, for a slow start,
 * a rising checkpoint. Each test installs, starts and stops its own InstalledService.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ServiceHarness.h"

namespace {

using namespace testing_support;

// Makes every missing folder above the file first, so a nested relative path, such as a server
// folder inside a grouping folder, is written in one call.
void WriteBelow(const std::string& folder, const std::string& relativePath, const std::string& bytes) {
    const std::string path = folder + "\\" + relativePath;
    platform::ForceDirectories(platform::ExtractFilePath(path));
    WriteFileBytes(path, bytes);
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the read-only bit included, so it is ruled out
    // first; a missing file then counts as not read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

TEST(ServiceListsTest, TheStartBuildsBothListsAndWritesBothReportsBeforeItLogsTheStart) {
    InstalledService svc;
    ASSERT_EQ(svc.Install(), 0u);
    WriteBelow(svc.folder, "DBF\\common.vmd", "12345: PASSWORD=abc;\r\n10001: PASSWORD=def;\r\n");
    WriteBelow(svc.folder, "DBF\\Город\\10.0.0.1-2226\\list.vmd", "30000: PASSWORD=x;\r\n20000: PASSWORD=y;\r\n");
    WriteBelow(svc.folder, "Passwords\\1234567.psw", "secret");
    WriteBelow(svc.folder, "Passwords\\sub\\0054321.PSW", "pw\r\n");

    ASSERT_TRUE(svc.Start());
    EXPECT_EQ(ReadFileBytes(svc.folder + "\\Devices.txt"),
              "Общий список\r\n\t0012345\r\n\t0010001\r\nСервер 10.0.0.1:2226\r\n\t0020000\r\n\t0030000\r\n");
    // Password files are taken by their psw extension in either case and from subfolders, then
    // counted and listed in sorted order.
    EXPECT_EQ(ReadFileBytes(svc.folder + "\\DispPasswords.txt"), "Dev count: 2\r\n0054321\r\n1234567\r\n");
    EXPECT_TRUE(IsReadOnly(svc.folder + "\\Devices.txt"));
    EXPECT_TRUE(IsReadOnly(svc.folder + "\\DispPasswords.txt"));
    EXPECT_EQ(LogTexts(svc.folder),
              (std::vector<std::string>{"Обновление списка серверов", "Обновление списка серверов завершено",
                                        "Служба запущена", "Версия исполняемого файла 1.0.0.0"}));
    ASSERT_TRUE(svc.Stop());
}

TEST(ServiceListsTest, AFirstStartMakesBothFoldersAndReportsEmptyLists) {
    InstalledService svc;
    ASSERT_EQ(svc.Install(), 0u);
    ASSERT_TRUE(svc.Start());
    EXPECT_TRUE(PathExists(svc.folder + "\\DBF"));
    EXPECT_TRUE(PathExists(svc.folder + "\\Passwords"));
    EXPECT_EQ(ReadFileBytes(svc.folder + "\\Devices.txt"), "Общий список пуст\r\n");
    EXPECT_EQ(ReadFileBytes(svc.folder + "\\DispPasswords.txt"), "Dev count: 0\r\n");
    ASSERT_TRUE(svc.Stop());
}

// A start whose first rebuild reads a long device list takes seconds: meanwhile the service
// manager sees start pending with a checkpoint that keeps growing, so it does not judge the
// service hung.
TEST(ServiceListsTest, ALongStartKeepsRaisingItsCheckpoint) {
    InstalledService svc;
    ASSERT_EQ(svc.Install(), 0u);
    std::string list;
    // 250000 lines make the first rebuild long enough for several checkpoints to be seen.
    for (std::uint32_t serial = 1000000; serial < 1250000; ++serial) {
        list += std::to_string(serial) + ": PASSWORD=pass;\r\n";
    }
    WriteBelow(svc.folder, "DBF\\10.0.0.1-2226\\list.vmd", list);

    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    ASSERT_TRUE(service);
    ASSERT_TRUE(::StartServiceA(service.get(), 0, nullptr)) << "error " << ::GetLastError();
    std::vector<DWORD> checkpoints;
    SERVICE_STATUS status{};
    const DWORD begun = ::GetTickCount();
    while (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_START_PENDING &&
           ::GetTickCount() - begun < 120000) {
        // Only changed checkpoints are kept, so the vector's size counts the distinct values seen
        // while the start was pending.
        if (checkpoints.empty() || checkpoints.back() != status.dwCheckPoint) {
            checkpoints.push_back(status.dwCheckPoint);
        }
        ::Sleep(20);
    }
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    const DWORD seconds = (::GetTickCount() - begun) / 1000;
    ASSERT_GE(checkpoints.size(), 3u) << "a start of about " << seconds << " s";
    EXPECT_TRUE(std::is_sorted(checkpoints.begin(), checkpoints.end()));
    // Sorted with no duplicates means each checkpoint seen was larger than the one before.
    EXPECT_EQ(std::set<DWORD>(checkpoints.begin(), checkpoints.end()).size(), checkpoints.size());
    EXPECT_NE(ReadFileBytes(svc.folder + "\\Devices.txt").find("\t1249999\r\n"), std::string::npos);
    ASSERT_TRUE(svc.Stop());
}

}  // namespace
