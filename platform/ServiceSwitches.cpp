/*
 * Splits a command line as Windows programs do and reads the service switches from it.
 * SplitCommandLineArguments drops the leading program name, and ParseServiceSwitches sets each
 * flag that any argument names.
 */
#include "platform/ServiceSwitches.h"

#include <cstring>

namespace platform {

namespace {

bool IsSwitch(const std::string& argument, const char* name) {
    // A bare "/" or "-" is no switch; the text after the first character is compared ignoring
    // case, so "-install" and "/INSTALL" both match.
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
    return ::_stricmp(argument.c_str() + 1, name) == 0;
}

}  // namespace

std::vector<std::string> SplitCommandLineArguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    bool first = true;
    while (i < n) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
        if (i >= n) break;
        std::string argument;
        bool quoted = false;
        // Inside quotes, blanks belong to the argument, and the quote characters themselves are
        // dropped. For example, "C:\My Dir\s.exe" /install gives the program name C:\My Dir\s.exe,
        // which is skipped, and then /install.
        while (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
            if (commandLine[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes count only before a quote. 2n of them give n backslashes and the
                // quote toggles quoting; 2n+1 give n backslashes and a literal quote, so \\\"
                // yields \".
                if (i < n && commandLine[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
            } else if (commandLine[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                argument += commandLine[i++];
            }
        }
        // The program name comes first and is not an argument.
        if (!first) arguments.push_back(argument);
        first = false;
    }
    return arguments;
}

ServiceSwitches ParseServiceSwitches(const std::vector<std::string>& arguments) {
    ServiceSwitches switches;
    for (const std::string& argument : arguments) {
        // The checks are independent, so different arguments can set all three flags together.
        if (IsSwitch(argument, "INSTALL")) switches.Install = true;
        if (IsSwitch(argument, "UNINSTALL")) switches.Uninstall = true;
        if (IsSwitch(argument, "SILENT")) switches.Silent = true;
    }
    return switches;
}

}  // namespace platform
