#pragma once

#include <string>

namespace platform {

// The separators of the regional settings, read once, at first use.
const std::string& TimeSeparator();
const std::string& ThousandSeparator();

}  // namespace platform
