#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "support/ServiceHarness.h"
#include "support/SilentListener.h"

using namespace testing_support;

// The installed service stopped, or its server list rebuilt, while its client waits for a
// server that never answers the connect or never reads the request.
namespace {

// Common devices beside the server's own one: a request of 2,080,036 bytes, more than what a
// loopback connection under Wine takes with the system's own buffers (1,718,784 bytes when the
// server's receive buffer is small), so the send is still waiting.
constexpr std::uint32_t kManyDevices = 80000;
constexpr std::size_t kManyDevicesRequestSize = 10 + 26 * (kManyDevices + 1);
constexpr int kServerReceiveBuffer = 1024;
constexpr DWORD kStopLimitMs = 2000;

std::size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

std::string CommonDeviceList(std::uint32_t devices) {
    std::string text;
    for (std::uint32_t i = 0; i < devices; ++i) text += std::to_string(1000000 + i) + ": PASSWORD=x;\r\n";
    return text;
}

class ServiceStuckExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(svc_.Install(), 0u);
        platform::TIniFile ini(svc_.folder + "\\Harvelo.ini");
        ini.WriteInteger("ONLINE", "Period", 0);
    }

    // One server folder with one device, and as many common devices as asked.
    void ConfigureServer(std::uint16_t port, std::uint32_t commonDevices = 0) {
        asking_ = "Запрос данных с сервера 127.0.0.1:" + std::to_string(port);
        const std::string folder = svc_.folder + "\\DBF\\127.0.0.1-" + std::to_string(port);
        platform::ForceDirectories(folder);
        WriteFileBytes(folder + "\\devices.vmd", "12345: PASSWORD=secret;\r\n");
        if (commonDevices > 0) WriteFileBytes(svc_.folder + "\\DBF\\common.vmd", CommonDeviceList(commonDevices));
    }

    std::vector<std::string> Log() const { return LogTexts(svc_.folder); }
    bool Asked() const { return Count(Log(), asking_) >= 1; }

    DWORD TimedStop() {
        const DWORD asked = ::GetTickCount();
        EXPECT_TRUE(svc_.Stop());
        return ::GetTickCount() - asked;
    }

    // The start reads the long list first.
    void StartWithLongList() {
        const platform::ServiceHandle manager = OpenManager();
        const platform::ServiceHandle service = OpenHarvelo(manager);
        ASSERT_TRUE(service && ::StartServiceA(service.get(), 0, nullptr));
        ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING, 60000));
    }

    // A change of the DBF folder: 500 ms later the list is rebuilt, once the client has ended.
    // The time from the change to the start of the rebuild.
    DWORD RebuildAndExpectTheClientEndedFirst(const std::function<bool()>& change, const char* failure) {
        const DWORD changed = ::GetTickCount();
        EXPECT_TRUE(change());
        EXPECT_TRUE(svc_.WhileRunning([&] { return Count(Log(), "Обновление списка серверов") >= 2; }, 10000));
        const DWORD took = ::GetTickCount() - changed;
        EXPECT_TRUE(
            svc_.WhileRunning([&] { return Count(Log(), "Обновление списка серверов завершено") >= 2; }, 10000));

        const auto log = Log();
        const auto rebuild = std::find(log.begin() + 2, log.end(), "Обновление списка серверов");
        EXPECT_NE(rebuild, log.end());
        if (rebuild != log.end()) {
            EXPECT_EQ(*(rebuild - 1), "Приём завершён") << "the client ended before the rebuild";
        }
        EXPECT_EQ(Count(log, failure), 0u);
        return took;
    }

    void ExpectStoppedQuietly(const char* failure) {
        const auto log = Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "Приём завершён");
        EXPECT_EQ(log.back(), "Служба остановлена");
        EXPECT_EQ(Count(log, failure), 0u);
    }

    InstalledService svc_;
    std::string asking_;
};

TEST_F(ServiceStuckExchangeTest, AStopDuringAConnectThatIsNeverAnsweredTakesUnderTwoSeconds) {
    SilentListener listener;
    listener.FillBacklog();
    ConfigureServer(listener.Port());
    ASSERT_TRUE(svc_.Start());
    ASSERT_TRUE(svc_.WhileRunning([&] { return Asked(); }, 30000));
    ::Sleep(1000);  // well into the connect

    const DWORD took = TimedStop();
    std::printf("[ measured ] stop during an unanswered connect took %lu ms\n", static_cast<unsigned long>(took));
    EXPECT_LT(took, kStopLimitMs);
    ExpectStoppedQuietly("Ошибка подключения к удалённому серверу");
}

TEST_F(ServiceStuckExchangeTest, AStopDuringARequestThatIsNeverReadTakesUnderTwoSeconds) {
    SilentListener deaf(kServerReceiveBuffer);
    ConfigureServer(deaf.Port(), kManyDevices);
    StartWithLongList();
    const DWORD started = ::GetTickCount();
    ASSERT_TRUE(svc_.WhileRunning([&] { return deaf.HasWaitingConnection(); }, 60000));
    std::printf("[ measured ] %u devices asked %lu ms after the start\n", kManyDevices,
                static_cast<unsigned long>(::GetTickCount() - started));
    ::Sleep(1000);  // the buffers full, the send waiting

    const DWORD took = TimedStop();
    std::printf("[ measured ] stop during an unread request took %lu ms\n", static_cast<unsigned long>(took));
    EXPECT_LT(took, kStopLimitMs);
    ExpectStoppedQuietly("Ошибка при передаче запроса");
    const std::string seen = deaf.AcceptAndRead(1000);
    EXPECT_GT(seen.size(), 0u);
    EXPECT_LT(seen.size(), kManyDevicesRequestSize) << "the request was cut short";
}

TEST_F(ServiceStuckExchangeTest, ARebuildDuringAConnectThatIsNeverAnsweredEndsTheClientAndRuns) {
    SilentListener listener;
    listener.FillBacklog();
    ConfigureServer(listener.Port());
    ASSERT_TRUE(svc_.Start());
    ASSERT_TRUE(svc_.WhileRunning([&] { return Asked(); }, 30000));
    ::Sleep(1000);  // well into the connect

    const DWORD took = RebuildAndExpectTheClientEndedFirst(
        [&] { return ::CreateDirectoryA((svc_.folder + "\\DBF\\new").c_str(), nullptr) != FALSE; },
        "Ошибка подключения к удалённому серверу");
    std::printf("[ measured ] rebuild during an unanswered connect began %lu ms after the change\n",
                static_cast<unsigned long>(took));
    EXPECT_LT(took, 500u + kStopLimitMs);
    EXPECT_LT(TimedStop(), kStopLimitMs);
}

TEST_F(ServiceStuckExchangeTest, ARebuildDuringARequestThatIsNeverReadEndsTheClientAndRuns) {
    SilentListener deaf(kServerReceiveBuffer);
    ConfigureServer(deaf.Port(), kManyDevices);
    StartWithLongList();
    ASSERT_TRUE(svc_.WhileRunning([&] { return deaf.HasWaitingConnection(); }, 60000));
    ::Sleep(1000);  // the buffers full, the send waiting

    // Without the long list the rebuild, and the next poll, are quick.
    const DWORD took = RebuildAndExpectTheClientEndedFirst(
        [&] { return ::DeleteFileA((svc_.folder + "\\DBF\\common.vmd").c_str()) != FALSE; },
        "Ошибка при передаче запроса");
    std::printf("[ measured ] rebuild during an unread request began %lu ms after the change\n",
                static_cast<unsigned long>(took));
    EXPECT_LT(took, 500u + kStopLimitMs);
    EXPECT_LT(TimedStop(), kStopLimitMs);
    EXPECT_LT(deaf.AcceptAndRead(1000).size(), kManyDevicesRequestSize) << "the first request was cut short";
}

}  // namespace
