// Memory of a hostile reply: 500 MiB (the protocol's cap) whose table announces the largest
// count that fits in it, through the real client thread of a service object in this process.
// The peer makes its bytes as it sends them, so the process's peak is the client's.
#include <gtest/gtest.h>

#include "BenchFigures.h"
#include "LargestTablePeer.h"
#include "BoundedPoll.h"
#include "ProcessMemory.h"

namespace {

constexpr std::uint32_t kLargestReply = 524288000;
constexpr DWORD kPollLimitMs = 600000;

class LargestTable : public bench::BoundedPollFixture {};

TEST_F(LargestTable, PeakWorkingSetDuringTheReply) {
    LargestTablePeer peer(kLargestReply);
    const TServerEntry& server = AddServer("127.0.0.1", peer.Port(), {12345});
    const ProcessMemory before = ThisProcessMemory();
    const bench::Stopwatch clock;
    PollWithinLimit(kPollLimitMs);
    const double seconds = clock.Seconds();
    const ProcessMemory after = ThisProcessMemory();
    EXPECT_TRUE(peer.SentWhole());
    const std::string ask = "Запрос данных с сервера 127.0.0.1:" + std::to_string(server.Port);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Начало приёма…", ask, "Приём завершён"}))
        << "a valid table without blocks is no failure";

    const double peak = after.PeakWorkingSet / bench::kMiB;
    const double reply = kLargestReply / bench::kMiB;
    bench::PrintRow(bench::Text("Benchmark process, peak working set during a %u MiB reply whose table announces "
                                "%u entries (the most that fit)",
                                kLargestReply >> 20, peer.Count()),
                    bench::Text("%.1f MiB = the reply + %.1f MiB (%.1f MiB before the poll; %.1f s)", peak,
                                peak - reply, before.WorkingSet / bench::kMiB, seconds));
}

// How the row was measured, with this program's own numbers.
class TableNotes : public ::testing::Environment {
public:
    void SetUp() override {
        bench::PrintHow(bench::Text(
            "Largest table: in the benchmark's own process, a peer that answers with a reply of %u bytes of type %u "
            "whose table announces as many entries as fit (each without a block), made as it is sent; the peak "
            "working set of the process (GetProcessMemoryInfo) after the poll, which is cut off after %lu s (the "
            "benchmark's process ends there).",
            kLargestReply, unsigned(LargestTablePeer::kReplyType), static_cast<unsigned long>(kPollLimitMs / 1000)));
    }
};

::testing::Environment* const g_notes = ::testing::AddGlobalTestEnvironment(new TableNotes);

}  // namespace
