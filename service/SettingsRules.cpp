/*
 * Keeps the numbers from the settings file within range, and builds the trimmed names and legacy
 * folder paths.
 */
#include "service/SettingsRules.h"

std::uint32_t ClampPeriod(std::int32_t seconds) {
    // A negative period becomes 1, while 0 passes through unchanged.
    if (seconds < 0) return 1;
    if (seconds > 3600) return 3600;
    return static_cast<std::uint32_t>(seconds);
}

std::uint32_t ClampValidWeeks(std::int32_t weeks) {
    if (weeks < 0) return 0;
    if (weeks > 4) return 4;
    return static_cast<std::uint32_t>(weeks);
}

std::int32_t ClampProxyVersion(std::int32_t version) {
    if (version < 4) return 4;
    if (version > 5) return 5;
    return version;
}

std::string TrimBlanksAndControls(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

std::string LegacyServerFolderPath(const std::string& serviceFolder, const std::string& server, std::uint16_t port) {
    // "C:\Svc", "host" and 2226 give "C:\Svc\DBF\host-2226".
    return serviceFolder + "\\DBF\\" + server + "-" + std::to_string(port);
}
