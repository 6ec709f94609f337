#include <gtest/gtest.h>

#include <cstdint>

#include "ServiceFolderFixture.h"

// The coalescing timer's handler, called directly on this (the main) thread.
namespace {

struct DirTimerCase {
    const char* name;
    std::uint32_t flags;
    bool serversBusy;    // a rebuild of the server list is already running
    bool passwordsBusy;  // a rebuild of the overrides is already running
    bool serversRebuilt;
    bool passwordsRebuilt;
};

class DirTimerTest : public ServiceFolderFixture, public ::testing::WithParamInterface<DirTimerCase> {};

// A flag is cleared whether or not its rebuild ran: a change met by a running rebuild is not
// acted on again, and the timer is off afterwards in every case.
TEST_P(DirTimerTest, EachSetFlagRebuildsItsListUnlessThatListIsBeingRebuilt) {
    const DirTimerCase& c = GetParam();
    File("DBF\\list.vmd", "12345: PASSWORD=pw;\r\n");
    service_.ChangeFlags = c.flags;
    service_.UpdatingServers = c.serversBusy;
    service_.UpdatingPasswords = c.passwordsBusy;
    service_.DirTimer.SetEnabled(true);

    service_.DirTimerTimer(&service_.DirTimer);

    EXPECT_EQ(service_.ChangeFlags, 0u);
    EXPECT_FALSE(service_.DirTimer.Enabled());
    EXPECT_EQ(Exists("Devices.txt"), c.serversRebuilt);
    EXPECT_EQ(Exists("DispPasswords.txt"), c.passwordsRebuilt);
    EXPECT_EQ(service_.CommonList.size(), c.serversRebuilt ? 1u : 0u);
    EXPECT_EQ(service_.UpdatingServers, c.serversBusy);
    EXPECT_EQ(service_.UpdatingPasswords, c.passwordsBusy);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, DirTimerTest,
    ::testing::Values(DirTimerCase{"NoFlag", 0, false, false, false, false},
                      DirTimerCase{"DbfFolder", 1, false, false, true, false},
                      DirTimerCase{"PasswordsFolder", 4, false, false, false, true},
                      DirTimerCase{"Both", 5, false, false, true, true},
                      DirTimerCase{"DbfWhileItsRebuildRuns", 1, true, false, false, false},
                      DirTimerCase{"BothWhileTheServerRebuildRuns", 5, true, false, false, true},
                      DirTimerCase{"BothWhileThePasswordRebuildRuns", 5, false, true, true, false}),
    [](const ::testing::TestParamInfo<DirTimerCase>& info) { return std::string(info.param.name); });

}  // namespace
