#include "LargestTablePeer.h"
#include "PollFixture.h"
#include "ProcessMemory.h"

// A reply whose table announces the most entries its length holds: the items cost a small
// multiple of the table's bytes beside the reply buffer, and the reply is an ordinary success.
// Run in a process of its own, so that the peak working set is this reply's.
namespace {

constexpr std::uint32_t kReplyLength = 128u << 20;

class LargestTableTest : public PollFixture {};

TEST_F(LargestTableTest, CostsLittleMoreThanTheReplyAndSucceeds) {
    LargestTablePeer peer(kReplyLength);
    const TServerEntry& server = AddServer("127.0.0.1", peer.Port(), {12345});
    const ProcessMemory before = ThisProcessMemory();
    Poll(false, 300000);
    const ProcessMemory after = ThisProcessMemory();

    EXPECT_TRUE(peer.SentWhole());
    EXPECT_EQ(Log(), (std::vector<std::string>{"Начало приёма…",
                                               "Запрос данных с сервера 127.0.0.1:" + std::to_string(server.Port),
                                               "Приём завершён"}));
    const std::uint64_t tableBytes = 24ull * peer.Count();
    const std::uint64_t growth = after.PeakWorkingSet - before.WorkingSet;
    EXPECT_GE(growth, kReplyLength) << "the reply buffer is part of the peak";
    EXPECT_LE(growth, kReplyLength + 2 * tableBytes)
        << "peak " << after.PeakWorkingSet << ", before " << before.WorkingSet << ", " << peer.Count() << " entries";
}

}  // namespace
