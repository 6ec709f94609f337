#include <algorithm>

#include "LargestTablePeer.h"
#include "PeakCommitSampler.h"
#include "PollFixture.h"
#include "ProcessMemory.h"

// A reply whose table announces the most entries its length holds: the items cost a small
// multiple of the table's bytes beside the reply buffer, and the reply is an ordinary success.
// Run in a process of its own, so that the peaks are this reply's.
namespace {

constexpr std::uint32_t kReplyLength = 128u << 20;

std::uint64_t Growth(std::uint64_t to, std::uint64_t from) {
    return to > from ? to - from : 0;
}

class LargestTableTest : public PollFixture {};

TEST_F(LargestTableTest, CostsLittleMoreThanTheReplyAndSucceeds) {
    LargestTablePeer peer(kReplyLength);
    const TServerEntry& server = AddServer("127.0.0.1", peer.Port(), {12345});
    const ProcessMemory before = ThisProcessMemory();
    const std::uint64_t committedBefore = CommittedPrivateBytes();
    PeakCommitSampler commit;
    Poll(false, 300000);
    const std::uint64_t peakCommitted = commit.Stop();
    const ProcessMemory after = ThisProcessMemory();

    EXPECT_TRUE(peer.SentWhole());
    EXPECT_EQ(Log(), (std::vector<std::string>{"Начало приёма…",
                                               "Запрос данных с сервера 127.0.0.1:" + std::to_string(server.Port),
                                               "Приём завершён"}));
    const std::uint64_t tableBytes = 24ull * peer.Count();
    const std::uint64_t bound = kReplyLength + 2 * tableBytes;
    const std::uint64_t growth = after.PeakWorkingSet - before.WorkingSet;
    EXPECT_GE(growth, kReplyLength) << "the reply buffer is part of the peak";
    EXPECT_LE(growth, bound) << "peak " << after.PeakWorkingSet << ", before " << before.WorkingSet << ", "
                             << peer.Count() << " entries";
    // Memory committed and never touched is no part of the working set, but it counts against
    // the commit limit. Windows keeps the peak commit; under Wine the sampled one stands for it.
    const std::uint64_t commitGrowth =
        std::max(Growth(after.PeakCommit, before.Commit), Growth(peakCommitted, committedBefore));
    EXPECT_GE(commitGrowth, kReplyLength) << "the reply buffer is part of the peak commit";
    EXPECT_LE(commitGrowth, bound) << "peak commit " << peakCommitted << ", before " << committedBefore;
}

}  // namespace
