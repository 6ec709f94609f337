#pragma once

#include <cstdint>
#include <string>

// Clamps of the values read from the settings file (signed as read, held unsigned).
std::uint32_t ClampPeriod(std::int32_t seconds);      // below 0 -> 1, above 3600 -> 3600
std::uint32_t ClampValidWeeks(std::int32_t weeks);    // below 0 -> 0, above 4 -> 4
std::int32_t ClampProxyVersion(std::int32_t version); // into 4..5

// Leading and trailing blanks and control characters removed.
std::string TrimBlanksAndControls(const std::string& text);

// "<service folder>\DBF\<server>-<port>": where a legacy server key becomes a server folder.
std::string LegacyServerFolderPath(const std::string& serviceFolder, const std::string& server, std::uint16_t port);
