/*
 * Runs one in-process poll against a listener that never answers the connect or never reads the
 * request. It then asks the client to end, by a stop or by a server list rebuild, and measures how
 * soon the client is gone. The four cases come from one parameterised test. Each case expects the
 * log to show the exchange ending with no failure text.
 */
#include <algorithm>
#include <cstdio>

#include "PollFixture.h"
#include "StuckServers.h"
#include "support/SilentListener.h"

using testing_support::PumpMessagesUntil;
using testing_support::SilentListener;
using namespace stuck_servers;

// A stop or a rebuild of the server list while the client waits for a server that never
// answers its connect or never reads its request.
namespace {

using Lines = std::vector<std::string>;

// The client's slices are 500 ms; the rest is room for a loaded machine.
constexpr DWORD kEndLimitMs = 1200;

enum class Hang { Connect, Send };
enum class Asker { Stop, Rebuild };

struct StuckCase {
    const char* Name;
    Hang Where;
    Asker By;
};

// Lets the test output name a case by its Name.
void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.Name; }

std::string Ask(const TServerEntry& server) {
    return "Запрос данных с сервера " + server.Address + ":" + std::to_string(server.Port);
}

bool Contains(const Lines& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class StuckExchangeTest : public PollFixture, public ::testing::WithParamInterface<StuckCase> {
protected:
    StuckExchangeTest() {
        // Gives the rebuild a DBF folder that exists, inside the fixture's own folder.
        service_.DBFFolder = folder_ / "DBF";
        ::CreateDirectoryA(service_.DBFFolder.c_str(), nullptr);
    }

    SmallClientSendBuffer smallSendBuffer_;
};

TEST_P(StuckExchangeTest, EndsTheClientWithin1200MsWithoutAFailureText) {
    const StuckCase& c = GetParam();
    SilentListener listener(kServerReceiveBuffer);
    // A full backlog keeps the connect unanswered. Otherwise the system accepts the connection but
    // nothing reads it, and the many-device request fills the shrunk buffers.
    if (c.Where == Hang::Connect) listener.FillBacklog();
    const TServerEntry& server = AddServer("127.0.0.1", listener.Port(), ManyDevices());
    const std::string asking = Ask(server);
    StartPoll();
    ASSERT_TRUE(DuringThePoll([&] { return Contains(Log(), asking); }, 30000));
    if (c.Where == Hang::Send) {
        ASSERT_TRUE(DuringThePoll([&] { return listener.HasWaitingConnection(); }, 30000));
    }
    // Well into the connect, or the send with the buffers full.
    PumpMessagesUntil([] { return false; }, 1000);
    ASSERT_TRUE(ClientRuns());

    const DWORD asked = ::GetTickCount();
    if (c.By == Asker::Rebuild) {
        // The rebuild runs on this thread, and once it returns the test expects the client gone
        // and the rebuild logged. A stop only asks, so the wait for the poll's end falls inside
        // the timed span.
        service_.UpdateServerList();
    } else {
        TerminateClient();
        ASSERT_TRUE(WaitForPollEnd(30000));
    }
    const DWORD took = ::GetTickCount() - asked;
    std::printf("[ measured ] %s: the client ended %lu ms after it was asked\n", c.Name,
                static_cast<unsigned long>(took));
    EXPECT_FALSE(ClientRuns());
    EXPECT_LT(took, kEndLimitMs);

    Lines expected{"Начало приёма…", asking, "Приём завершён"};
    if (c.By == Asker::Rebuild) {
        expected.push_back("Обновление списка серверов");
        expected.push_back("Обновление списка серверов завершено");
    }
    EXPECT_EQ(Log(), expected);
    if (c.Where == Hang::Send) {
        // Whatever the listener finally reads is shorter than the whole request, so the send
        // really was cut off.
        EXPECT_LT(listener.AcceptAndRead(500).size(), kManyDevicesRequestSize) << "the request was cut short";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckExchangeTest,
                         ::testing::Values(StuckCase{"StopInConnect", Hang::Connect, Asker::Stop},
                                           StuckCase{"StopInSend", Hang::Send, Asker::Stop},
                                           StuckCase{"RebuildInConnect", Hang::Connect, Asker::Rebuild},
                                           StuckCase{"RebuildInSend", Hang::Send, Asker::Rebuild}),
                         [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.Name); });

}  // namespace
