// Through the installed service under Wine's service manager: the peak working set of the
// service's process during a 500 MiB reply from the test data server, and the time from a stop
// request to stopped while an exchange is stalled.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>

#include "BenchFigures.h"
#include "DataServer.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "support/AwaitWork.h"
#include "support/ServiceHarness.h"

using namespace testing_support;

namespace {

// 500 MiB: 500 × 1048576 = 524288000 bytes for the whole reply.
constexpr std::uint64_t kReplyLength = 524288000;
// The day's block is the reply minus its header and its one item entry, so the full reply is
// exactly kReplyLength. The stored file must reach this size.
constexpr std::uint64_t kBlockLength = kReplyLength - peers::kReplyHeaderSize - peers::kReplyEntrySize;
// 32 << 20 = 33554432 bytes. The goal is a peak working set of at most 524288000 + 33554432 =
// 557842432 bytes.
constexpr std::uint64_t kAllowance = 32ull << 20;
constexpr std::uint32_t kSeed = 11;
// The name has the day-file form, and its serial matches the "0012345" server folder and the
// device listed in devices.vmd.
constexpr char kDayFile[] = "0012345-240115.bin";
constexpr DWORD kSampleMs = 10;
constexpr double kStopLimitSeconds = 60;
// The service's poll period: a new poll as soon as the last one has ended.
constexpr std::int32_t kPeriod = 0;
// For a poll, or an exchange, to come, and for the largest reply to be stored.
constexpr DWORD kPollWaitMs = 30000;
constexpr DWORD kStoreWaitMs = 300000;

// A wait for the installed service's work, which fails at once once the service has stopped.
::testing::AssertionResult WhileRunning(const platform::ServiceHandle& service, const std::function<bool()>& done,
                                        DWORD timeoutMs) {
    // The wait fails as soon as the service reports SERVICE_STOPPED, instead of running out the
    // full timeout.
    return testing_support::PollUntil(
        done, [&] { return CurrentState(service) == SERVICE_STOPPED; }, timeoutMs, 20, "the service");
}

// Truncates: 30000 ms gives 30 and 300000 ms gives 300.
unsigned long Seconds(DWORD ms) {
    return static_cast<unsigned long>(ms / 1000);
}

// Returns 0 when the query fails; the test asserts against that value.
DWORD ServiceProcessId(const platform::ServiceHandle& service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed)) {
        return 0;
    }
    return status.dwProcessId;
}

PROCESS_MEMORY_COUNTERS Counters(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    // GetProcessMemoryInfo needs cb to be set. If the call fails, the counters stay zero, which
    // the idle check below catches.
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(process, &counters, sizeof counters);
    return counters;
}

std::string MiB(std::uint64_t bytes) {
    return bench::Text("%.1f MiB", bytes / bench::kMiB);
}

TEST(ServiceBenchmark, MemoryDuringTheLargestReplyThenAStopDuringAStall) {
    TempFolder root;
    const std::string serverFolder = root / "server" + "\\0012345";
    platform::ForceDirectories(serverFolder);
    peers::DataServerOptions options;
    options.Root = root / "server";
    // Raises the server's block limit so that it serves the whole 500 MiB block in one reply.
    options.Limits.MaxBlock = kReplyLength;
    peers::DataServer server(options);

    InstalledService svc;
    ASSERT_EQ(svc.Install(), 0u);
    // The Period setting is written before Start so that the service reads it when it starts.
    platform::TIniFile(svc.folder + "\\Harvelo.ini").WriteInteger("ONLINE", "Period", kPeriod);
    // The DBF subfolder is named after the server's address and port, and its devices.vmd lists
    // device 12345, so the service polls this server for that device.
    const std::string dbfServer = svc.folder + "\\DBF\\127.0.0.1-" + std::to_string(server.Port());
    platform::ForceDirectories(dbfServer);
    WriteFileBytes(dbfServer + "\\devices.vmd", "12345: PASSWORD=secret;\r\n");
    ASSERT_TRUE(svc.Start());

    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    const DWORD processId = ServiceProcessId(service);
    ASSERT_NE(processId, 0u);
    // PROCESS_QUERY_INFORMATION together with PROCESS_VM_READ are the rights GetProcessMemoryInfo
    // needs on another process.
    platform::KernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    ASSERT_TRUE(process);

    // Polls that find nothing new, as often as the period lets them come: the time between the
    // first two.
    ASSERT_TRUE(WhileRunning(service, [&] { return server.FinishedConnections() >= 1; }, kPollWaitMs))
        << "the service did not poll within " << Seconds(kPollWaitMs) << " s";
    // The stopwatch starts after the first poll has finished, so it measures from the end of one
    // poll to the end of the next.
    const bench::Stopwatch betweenPolls;
    ASSERT_TRUE(WhileRunning(service, [&] { return server.FinishedConnections() >= 2; }, kPollWaitMs))
        << "the service did not poll twice within " << Seconds(kPollWaitMs) << " s";
    const double idlePollSeconds = betweenPolls.Seconds();
    const PROCESS_MEMORY_COUNTERS idle = Counters(process.get());
    ASSERT_GT(idle.WorkingSetSize, 0u) << "no memory counters for another process";

    // The day appears whole: written beside its name, then renamed into place.
    const std::string partial = serverFolder + "\\day.part";
    // Writing under a temporary name and then renaming means the service never sees the day file
    // partly written.
    ASSERT_TRUE(bench::WritePatternFile(partial, kBlockLength, kSeed));
    ASSERT_TRUE(::MoveFileA(partial.c_str(), (serverFolder + "\\" + kDayFile).c_str()));
    const std::string localFile = svc.folder + "\\Data\\0012345\\" + kDayFile;
    SIZE_T largestSample = 0;
    const ::testing::AssertionResult stored = WhileRunning(
        service,
        [&] {
            // Each poll of the wait records the working set and then sleeps kSampleMs, so sampling
            // runs for the whole store.
            largestSample = std::max(largestSample, Counters(process.get()).WorkingSetSize);
            ::Sleep(kSampleMs);
            return bench::FileSize(localFile) == kBlockLength;
        },
        kStoreWaitMs);
    ASSERT_TRUE(stored) << "the reply's day was not stored whole within " << Seconds(kStoreWaitMs) << " s";
    ::Sleep(1000);
    const PROCESS_MEMORY_COUNTERS after = Counters(process.get());
    EXPECT_TRUE(bench::FileHoldsPattern(localFile, kBlockLength, kSeed));
    // The system's own peak covers spikes that fall between samples; the larger of the two values
    // is reported.
    const std::uint64_t peak = std::max<std::uint64_t>(after.PeakWorkingSetSize, largestSample);

    // The next exchange gets no answer; the stop must end it.
    peers::Fault stall;
    std::string error;
    ASSERT_TRUE(peers::ParseFault("stall", stall, error)) << error;
    server.SetFault(stall);
    // The baseline is taken after the stall fault is set, so the next accepted connection is one
    // that the server holds.
    const std::uint64_t accepted = server.AcceptedConnections();
    ASSERT_TRUE(WhileRunning(service, [&] { return server.AcceptedConnections() > accepted; }, kPollWaitMs))
        << "no exchange reached the stalling server within " << Seconds(kPollWaitMs) << " s";
    ::Sleep(1000);
    SERVICE_STATUS status{};
    // The clock starts just before the stop request, and the loop polls every 5 ms, bounded by
    // kStopLimitSeconds.
    const bench::Stopwatch clock;
    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    while (CurrentState(service) != SERVICE_STOPPED && clock.Seconds() < kStopLimitSeconds) ::Sleep(5);
    const double stopSeconds = clock.Seconds();
    ASSERT_EQ(CurrentState(service), static_cast<DWORD>(SERVICE_STOPPED))
        << "the service did not stop within " << kStopLimitSeconds << " s";

    const auto log = LogTexts(svc.folder);
    // A stop during the stall must end the exchange without logging a failure line for no answer
    // or for a failed receive.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Удалённый сервер не отвечает"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Ошибка при получении ответа"), 0);
    ASSERT_FALSE(log.empty());
    // The last log line must be the service's stop line, so nothing is logged after the stop.
    EXPECT_EQ(log.back(), "Служба остановлена");

    bench::PrintRow("Service process (installed service), working set between polls", MiB(idle.WorkingSetSize));
    bench::PrintRow(bench::Text("Service process, peak working set during a %llu MiB reply",
                                static_cast<unsigned long long>(kReplyLength >> 20)),
                    bench::Text("%s = the reply + %s", MiB(peak).c_str(),
                                MiB(peak > kReplyLength ? peak - kReplyLength : 0).c_str()),
                    bench::Text("<= the reply + %llu MiB", static_cast<unsigned long long>(kAllowance >> 20)),
                    peak <= kReplyLength + kAllowance ? "met" : "NOT met");
    bench::PrintRow("Stop (ControlService STOP) to stopped, exchange stalled",
                    bench::Text("%.0f ms", stopSeconds * 1000));

    // How the rows were measured, with this program's own numbers and the pace of its polls.
    bench::PrintHow(bench::Text(
        "Memory and stop: the installed service under Wine's service manager, polling the test data server with "
        "Period %d (here %.1f s from the end of its first poll to the end of the second). The working set of its "
        "process is read with GetProcessMemoryInfo (the process from QueryServiceStatusEx), sampled every %lu ms "
        "while a reply of %llu bytes runs, and its peak working set after it; the goal is the reply + %llu MiB. The "
        "stop is asked while the server holds an exchange without answering, and timed to the service's stopped "
        "state (at most %.0f s).",
        kPeriod, idlePollSeconds, static_cast<unsigned long>(kSampleMs), static_cast<unsigned long long>(kReplyLength),
        static_cast<unsigned long long>(kAllowance >> 20), kStopLimitSeconds));
}

}  // namespace
