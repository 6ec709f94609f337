#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "DataServer.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "support/ServiceHarness.h"

using namespace testing_support;

// The installed service polling the test data server on loopback, end to end.
namespace {

constexpr std::uint32_t kSerial = 12345;
constexpr char kDayFile[] = "0012345-240115.bin";

std::size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

class ServicePollTest : public ::testing::Test {
protected:
    void SetUp() override {
        serverRoot_ = root_ / "server";
        platform::ForceDirectories(serverRoot_ + "\\0012345");
        StartDataServer(0);
        ASSERT_EQ(svc_.Install(), 0u);
        platform::TIniFile ini(svc_.folder + "\\Harvelo.ini");
        ini.WriteInteger("ONLINE", "Period", 0);
    }

    void StartDataServer(std::uint16_t port) {
        peers::DataServerOptions options;
        options.Root = serverRoot_;
        options.Port = port;
        server_ = std::make_unique<peers::DataServer>(options);
    }

    // The server folder of the DBF tree, with one device list.
    void ConfigureServer() {
        char name[64];
        std::snprintf(name, sizeof name, "\\DBF\\127.0.0.1-%u", server_->Port());
        const std::string folder = svc_.folder + name;
        platform::ForceDirectories(folder);
        WriteFileBytes(folder + "\\devices.vmd", "12345: PASSWORD=secret;\r\n");
    }

    void PutServerFile(const std::string& bytes) { WriteFileBytes(serverRoot_ + "\\0012345\\" + kDayFile, bytes); }
    std::string LocalFile() const { return ReadFileBytesOrEmpty(svc_.folder + "\\Data\\0012345\\" + kDayFile); }

    TempFolder root_;
    std::string serverRoot_;
    std::unique_ptr<peers::DataServer> server_;
    InstalledService svc_;
};

TEST_F(ServicePollTest, PollsKeepTheStoreEqualToTheServer) {
    ConfigureServer();
    PutServerFile(Pattern(300000, 1));
    ASSERT_TRUE(svc_.Start());
    EXPECT_TRUE(svc_.WhileRunning([&] { return LocalFile() == Pattern(300000, 1); }, 30000));

    // The server's day grows; the next polls fetch only what is new.
    PutServerFile(Pattern(300000, 1) + Pattern(5000, 2));
    EXPECT_TRUE(svc_.WhileRunning([&] { return LocalFile() == Pattern(300000, 1) + Pattern(5000, 2); }, 30000));
    ASSERT_TRUE(svc_.Stop());

    const auto requests = server_->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().Message.Entries.at(0).Date, "??????");
    EXPECT_EQ(requests.front().Message.Entries.at(0).Password, "secret  ");
    const auto log = LogTexts(svc_.folder);
    EXPECT_GE(Count(log, "Начало приёма…"), 2u);
    EXPECT_EQ(Count(log, "Приём завершён"), Count(log, "Начало приёма…"));
    EXPECT_EQ(Count(log, "Ошибка при получении ответа"), 0u);
    EXPECT_EQ(log.back(), "Служба остановлена");
}

TEST_F(ServicePollTest, AServerKilledMidReplyLeavesAPrefixThatTheNextPollCompletes) {
    ConfigureServer();
    const std::string day = Pattern(4000000, 3);
    PutServerFile(day);
    // The first reply trickles out, so the server can be killed while it is in the middle of it.
    peers::Fault slow;
    std::string error;
    ASSERT_TRUE(peers::ParseFault("slow=65536:200", slow, error)) << error;
    server_->QueueFault(slow);
    const std::uint16_t port = server_->Port();
    ASSERT_TRUE(svc_.Start());
    // One block of 4 MB: nothing of it is stored before it is complete or the reply breaks.
    ASSERT_TRUE(svc_.WhileRunning([&] { return server_->AcceptedConnections() >= 1; }, 30000));
    ::Sleep(1500);
    EXPECT_EQ(LocalFile(), "");
    server_.reset();  // killed: the connection drops in the middle of the block

    ASSERT_TRUE(svc_.WhileRunning(
        [&] { return Count(LogTexts(svc_.folder), "Ошибка при получении ответа") >= 1; }, 30000));
    const std::string prefix = LocalFile();
    EXPECT_GT(prefix.size(), 0u);
    EXPECT_LT(prefix.size(), day.size());
    EXPECT_EQ(prefix, day.substr(0, prefix.size())) << "what was stored is an exact prefix";

    StartDataServer(port);
    EXPECT_TRUE(svc_.WhileRunning([&] { return LocalFile() == day; }, 30000));
    ASSERT_TRUE(svc_.Stop());
}

TEST_F(ServicePollTest, AStopDuringAPollEndsTheClientFirst) {
    ConfigureServer();
    peers::Fault stall;
    std::string error;
    ASSERT_TRUE(peers::ParseFault("stall", stall, error)) << error;
    server_->SetFault(stall);
    ASSERT_TRUE(svc_.Start());
    // The server has read the request: the client waits for the reply.
    ASSERT_TRUE(svc_.WhileRunning([&] { return server_->Requests().size() >= 1; }, 30000));

    const DWORD asked = ::GetTickCount();
    ASSERT_TRUE(svc_.Stop());
    const DWORD stopTime = ::GetTickCount() - asked;
    EXPECT_LT(stopTime, 5000u) << "the waiting client notices the stop within one wait";
    std::printf("[ measured ] stop during a stalled exchange took %lu ms\n", static_cast<unsigned long>(stopTime));

    const auto log = LogTexts(svc_.folder);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2], "Приём завершён");
    EXPECT_EQ(log.back(), "Служба остановлена");
    EXPECT_EQ(Count(log, "Удалённый сервер не отвечает"), 0u);
}

}  // namespace
