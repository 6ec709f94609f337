/*
 * Runs one poll whose first server accepts the connection but never reads it, with the client's
 * send buffer shrunk for the fixture's lifetime. Checks that the send is given up after its real
 * time limit and that the next server is still polled.
 */
#include "PollFixture.h"
#include "StuckServers.h"
#include "support/SilentListener.h"

using testing_support::SilentListener;
using namespace stuck_servers;

// The send's own time limit at its real length; CTest runs it beside the rest.
namespace {

using Lines = std::vector<std::string>;

std::string Ask(const TServerEntry& server) {
    return "Запрос данных с сервера " + server.Address + ":" + std::to_string(server.Port);
}

class SlowSendTest : public PollFixture {
protected:
    SmallClientSendBuffer smallSendBuffer_;
};

TEST_F(SlowSendTest, ARequestThatIsNeverReadIsGivenUpSixtySecondsWithoutProgress) {
    SilentListener deaf(kServerReceiveBuffer);
    const TServerEntry& first = AddServer("127.0.0.1", deaf.Port(), ManyDevices());
    AddDataServer({12345});
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(100, 9));  // the first data server
    const DWORD start = ::GetTickCount();
    Poll(false, 120000);
    const DWORD elapsed = ::GetTickCount() - start;
    // About sixty seconds without progress on the send, with room for a loaded machine. The second
    // server's block then arrives as usual.
    EXPECT_GE(elapsed, 59000u);
    EXPECT_LT(elapsed, 75000u);
    EXPECT_EQ(Log(), (Lines{"Начало приёма…", Ask(first), "Ошибка при передаче запроса", Ask(*service_.Servers[1]),
                            BlockLine(12345, "150124", 100), "Приём завершён"}));
    EXPECT_EQ(LocalFile(12345, "0012345-240115.bin"), Pattern(100, 9));
    const std::string seen = deaf.AcceptAndRead(500);
    EXPECT_GT(seen.size(), 0u);
    EXPECT_LT(seen.size(), kManyDevicesRequestSize);
}

}  // namespace
