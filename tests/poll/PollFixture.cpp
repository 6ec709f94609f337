/*
 * Builds a service object in a temporary folder and drives client polls from the test thread.
 * AddServer and AddDataServer fill the service's server list, and the file helpers place day files
 * under seven-digit device folders. StartPoll, WaitForPollEnd and Poll start a client and pump
 * this thread's messages until ActiveClientThread is cleared. Each client start and each read of
 * that global takes service_.StateLock. The global Harvelo points at service_ for the fixture's
 * whole lifetime.
 */
#include "PollFixture.h"

#include <cstdio>
#include <mutex>

#include "client/BlockLogLine.h"
#include "platform/FileSystem.h"
#include "platform/MainThread.h"
#include "platform/RegionalSettings.h"
#include "support/AwaitWork.h"
#include "support/ServiceHarness.h"

using testing_support::PumpMessagesUntil;

PollFixture::PollFixture() {
    service_.ServiceFolder = folder_.Path();
    service_.DataFolder = folder_ / "Data";
    // Manual reset and initially unsignaled, so once set it stays set for Poll's zero-timeout
    // check after the wait.
    service_.ClientDoneEvent.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Harvelo = &service_;
}

PollFixture::~PollFixture() {
    // A client that still runs is terminated and awaited first, so its thread has ended before the
    // data servers and the service object are destroyed.
    if (ClientRuns()) {
        TerminateClient();
        WaitForPollEnd(120000);
    }
    servers_.clear();
    Harvelo = nullptr;
}

TServerEntry& PollFixture::AddServer(const std::string& address, std::uint16_t port,
                                     std::vector<std::uint32_t> devices) {
    auto server = std::make_unique<TServerEntry>(address, port);
    for (std::uint32_t serial : devices) server->Devices.push_back(std::make_unique<TGSMEntry>(serial, "pass"));
    // Sorted once, after all of the server's devices have been added.
    server->SortDevices();
    service_.Servers.push_back(std::move(server));
    // The entry lives in a unique_ptr inside service_.Servers, so the reference stays valid when
    // more servers are pushed.
    return *service_.Servers.back();
}

peers::DataServer& PollFixture::AddDataServer(std::vector<std::uint32_t> devices, peers::ReplyLimits limits) {
    // Roots are named server0, server1 and so on by the count of data servers so far. ServerRoot
    // and PutServerFile take that same index, which differs from the position in service_.Servers
    // when plain AddServer entries come first.
    const std::string root = folder_ / ("server" + std::to_string(servers_.size()));
    platform::CreateDir(root);
    peers::DataServerOptions options;
    options.Root = root;
    options.Limits = limits;
    servers_.push_back(std::make_unique<peers::DataServer>(options));
    serverRoots_.push_back(root);
    AddServer("127.0.0.1", servers_.back()->Port(), std::move(devices));
    return *servers_.back();
}

std::string PollFixture::ServerRoot(std::size_t index) const {
    // at throws for an index that no data server has.
    return serverRoots_.at(index);
}

namespace {

std::string DeviceFolder(const std::string& root, std::uint32_t serial) {
    char name[16];
    // Zero-padded to seven digits, so serial 12345 gives the folder 0012345; the 16-byte buffer
    // holds any 32-bit value.
    std::snprintf(name, sizeof name, "%07u", serial);
    return root + "\\" + name;
}

}  // namespace

void PollFixture::PutServerFile(std::size_t server, std::uint32_t serial, const std::string& name,
                                const std::string& bytes) {
    const std::string folder = DeviceFolder(ServerRoot(server), serial);
    platform::ForceDirectories(folder);
    testing_support::WriteFileBytes(folder + "\\" + name, bytes);
}

void PollFixture::PutLocalFile(std::uint32_t serial, const std::string& name, const std::string& bytes) {
    const std::string folder = DeviceFolder(service_.DataFolder, serial);
    platform::ForceDirectories(folder);
    testing_support::WriteFileBytes(folder + "\\" + name, bytes);
}

std::string PollFixture::LocalFile(std::uint32_t serial, const std::string& name) const {
    return testing_support::ReadFileBytes(DeviceFolder(service_.DataFolder, serial) + "\\" + name);
}

bool PollFixture::LocalFileExists(std::uint32_t serial, const std::string& name) const {
    return testing_support::PathExists(DeviceFolder(service_.DataFolder, serial) + "\\" + name);
}

void PollFixture::StartPoll(bool checkTrips) {
    service_.CheckTrips = checkTrips;
    // The start happens under StateLock, the same lock under which ClientRuns reads
    // ActiveClientThread.
    std::lock_guard<platform::TLock> guard(service_.StateLock);
    service_.StartClientThread();
}

bool PollFixture::ClientRuns() {
    std::lock_guard<platform::TLock> guard(service_.StateLock);
    return ActiveClientThread != nullptr;
}

bool PollFixture::WaitForPollEnd(DWORD timeoutMs) {
    // Woken only by a message or by the done-event, as the service's own main thread is, so that
    // the wait adds no calls of its own beside the client's.
    HANDLE done = service_.ClientDoneEvent.get();
    const DWORD start = ::GetTickCount();
    for (;;) {
        // Messages are dispatched before the check, so the client's termination handler can run on
        // this thread and clear ActiveClientThread.
        platform::MainThread::ProcessMessages();
        if (!ClientRuns()) return true;
        // Unsigned subtraction keeps elapsed right across a GetTickCount wrap. The wait then gets
        // only the time left, e.g. 120000 − 45000 = 75000 ms.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        ::MsgWaitForMultipleObjects(1, &done, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    }
}

void PollFixture::Poll(bool checkTrips, DWORD timeoutMs) {
    StartPoll(checkTrips);
    ASSERT_TRUE(WaitForPollEnd(timeoutMs)) << "the poll did not end within " << timeoutMs << " ms";
    // When the client has ended, the done-event must already be set; a zero timeout only tests it.
    EXPECT_EQ(::WaitForSingleObject(service_.ClientDoneEvent.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

::testing::AssertionResult PollFixture::DuringThePoll(const std::function<bool()>& done, DWORD timeoutMs) {
    ::testing::AssertionResult result =
        PumpMessagesUntil(done, [this] { return !ClientRuns(); }, timeoutMs, "the poll");
    // The log is appended only on failure, one indented line per entry.
    if (!result) {
        result << "; its log:";
        for (const std::string& line : Log()) result << "\n  " << line;
    }
    return result;
}

void PollFixture::TerminateClient() {
    std::lock_guard<platform::TLock> guard(service_.StateLock);
    // The pointer is checked and used while the lock is held.
    if (ActiveClientThread != nullptr) ActiveClientThread->Terminate();
}

std::vector<std::string> PollFixture::Log() const {
    return testing_support::LogTexts(folder_.Path());
}

std::string BlockLine(std::uint32_t serial, const std::string& ddmmyy, std::uint32_t bytes) {
    // Formats with the system's regional thousands separator, so the expected lines match the log
    // on any locale.
    return FormatBlockLine(serial, ddmmyy.c_str(), bytes, platform::ThousandSeparator());
}
