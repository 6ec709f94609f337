#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataServer.h"
#include "service/Harvelo.h"
#include "support/TestSupport.h"

// A service object with a data folder, its log, and data servers on loopback; polls run as the
// scheduler starts them, with this test's thread as the main thread.
class PollFixture : public ::testing::Test {
protected:
    PollFixture();
    ~PollFixture() override;

    // A server of the service's list, with its own devices.
    TServerEntry& AddServer(const std::string& address, std::uint16_t port, std::vector<std::uint32_t> devices = {});
    // A data server serving its own folder, and its entry in the service's list.
    peers::DataServer& AddDataServer(std::vector<std::uint32_t> devices, peers::ReplyLimits limits = {});
    std::string ServerRoot(std::size_t index) const;

    // A day file in a server's folder or in the local store.
    void PutServerFile(std::size_t server, std::uint32_t serial, const std::string& name, const std::string& bytes);
    void PutLocalFile(std::uint32_t serial, const std::string& name, const std::string& bytes);
    std::string LocalFile(std::uint32_t serial, const std::string& name) const;
    bool LocalFileExists(std::uint32_t serial, const std::string& name) const;

    // Starts a client as CheckDataTimerTimer would and waits for its termination handler.
    void StartPoll(bool checkTrips = false);
    bool WaitForPollEnd(DWORD timeoutMs);
    void Poll(bool checkTrips = false, DWORD timeoutMs = 120000);
    void TerminateClient();
    bool ClientRuns();
    // Dispatches messages until done() holds; fails at once, with the log, once the poll has
    // ended without it.
    ::testing::AssertionResult DuringThePoll(const std::function<bool()>& done, DWORD timeoutMs);

    std::vector<std::string> Log() const;

    testing_support::TempFolder folder_;
    THarvelo service_;
    std::vector<std::unique_ptr<peers::DataServer>> servers_;
    std::vector<std::string> serverRoots_;
};

using testing_support::Pattern;

// The block line of the log, with the regional thousands separator.
std::string BlockLine(std::uint32_t serial, const std::string& ddmmyy, std::uint32_t bytes);
