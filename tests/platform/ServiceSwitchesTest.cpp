/*
 * Checks how the service command line is split into arguments and then read for the install,
 * uninstall and silent switches. Here ParseServiceSwitches gets the output of
 * SplitCommandLineArguments, so the program name never reaches it.
 */
#include <gtest/gtest.h>

#include "platform/ServiceSwitches.h"

namespace {

using platform::ParseServiceSwitches;
using platform::SplitCommandLineArguments;

TEST(ServiceSwitchesTest, SplitsLikeWindowsAndDropsTheProgramName) {
    // The quoted program name is dropped, spaces and all, and repeated spaces make no empty
    // argument.
    EXPECT_EQ(SplitCommandLineArguments("\"C:\\Program Files\\Svc\\Harvelo.exe\" /install  -Silent"),
              (std::vector<std::string>{"/install", "-Silent"}));
    EXPECT_EQ(SplitCommandLineArguments("Harvelo.exe"), std::vector<std::string>{});
    // Quotes group a b into one argument, and a backslash before a quote gives a literal quote.
    EXPECT_EQ(SplitCommandLineArguments("Harvelo.exe \"a b\" c\\\"d"), (std::vector<std::string>{"a b", "c\"d"}));
}

struct SwitchCase {
    const char* commandLine;
    bool install, uninstall, silent;
};

class ServiceSwitchCases : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ServiceSwitchCases, AreASlashOrHyphenAndTheNameInAnyCase) {
    const SwitchCase& c = GetParam();
    const auto switches = ParseServiceSwitches(SplitCommandLineArguments(c.commandLine));
    EXPECT_EQ(switches.Install, c.install) << c.commandLine;
    EXPECT_EQ(switches.Uninstall, c.uninstall) << c.commandLine;
    EXPECT_EQ(switches.Silent, c.silent) << c.commandLine;
}

// A switch needs a leading slash or hyphen and the exact name, in any case. A backslash prefix, no
// prefix, or extra letters do not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceSwitchCases,
    ::testing::Values(SwitchCase{"h.exe", false, false, false}, SwitchCase{"h.exe /install", true, false, false},
                      SwitchCase{"h.exe -INSTALL /silent", true, false, true},
                      SwitchCase{"h.exe /UnInstall -SILENT", false, true, true},
                      SwitchCase{"h.exe install", false, false, false},
                      SwitchCase{"h.exe /installx", false, false, false},
                      SwitchCase{"h.exe \\install", false, false, false},
                      SwitchCase{"/install", false, false, false}));  // the program name is not a switch

}  // namespace
