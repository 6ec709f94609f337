#pragma once

#include <string>
#include <vector>

namespace platform {

struct ServiceSwitches {
    bool Install = false;
    bool Uninstall = false;
    bool Silent = false;
};

// The arguments of a whole command line, the program name that leads it left out, split as
// Windows programs do: blanks separate, double quotes group, a backslash escapes a quote.
std::vector<std::string> SplitCommandLineArguments(const std::string& commandLine);

// A switch is an argument "/" or "-" followed by its name in any letter case.
ServiceSwitches ParseServiceSwitches(const std::vector<std::string>& arguments);

}  // namespace platform
