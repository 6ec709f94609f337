/*
 * Starts the installed service twice over a read-only Harvelo.ini. The first start goes through
 * the harness with every key present; the second goes directly through the service control manager
 * after one key is deleted. The file's bytes are compared across each start, and the log's line
 * count shows whether the second start wrote anything.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Handle.h"
#include "platform/IniFile.h"
#include "support/Facilities.h"
#include "support/ServiceHarness.h"

// The installed service with a read-only Harvelo.ini, where that refuses the service's writing
// as on Windows: a file that holds every key is only read, one that lacks a key ends the start.
namespace {

using namespace testing_support;

class ServiceStartRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips the fixture where the read-only attribute does not block writing, because every
        // check relies on that refusal.
        REQUIRE_FACILITY(ReadOnlyRefusesWriting(), "a read-only file does not refuse writing here");
        ASSERT_EQ(svc_.Install(), 0u);
    }
    void TearDown() override { ::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL); }

    std::string Ini() const { return svc_.folder + "\\Harvelo.ini"; }

    InstalledService svc_;
};

TEST_F(ServiceStartRefusalTest, AReadOnlyFileWithEveryKeyIsReadAndOneLackingAKeyEndsTheStart) {
    platform::TIniFile(Ini()).WriteString("ONLINE", "Period", "3600");
    ASSERT_TRUE(::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string complete = ReadFileBytes(Ini());
    ASSERT_TRUE(svc_.Start());
    ASSERT_TRUE(svc_.Stop());
    EXPECT_EQ(ReadFileBytes(Ini()), complete);
    EXPECT_EQ(LogTexts(svc_.folder).back(), "Служба остановлена");

    ASSERT_TRUE(::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL));
    platform::TIniFile(Ini()).DeleteKey("ONLINE", "ValidWeeks");
    ASSERT_TRUE(::SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string lacking = ReadFileBytes(Ini());
    // Counted before the failing start, so an equal count afterwards shows that the start logged
    // nothing, not even a stop line.
    const std::size_t lines = LogTexts(svc_.folder).size();
    platform::ServiceHandle manager = OpenManager();
    platform::ServiceHandle service = OpenHarvelo(manager);
    ::StartServiceA(service.get(), 0, nullptr);
    // The start call's own result is not checked; the failure is judged by the service reaching
    // the stopped state.
    EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
    EXPECT_EQ(LogTexts(svc_.folder).size(), lines) << "the start wrote a line";
    EXPECT_EQ(ReadFileBytes(Ini()), lacking);
}

}  // namespace
