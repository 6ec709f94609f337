#pragma once

#include <cstdint>

#include "platform/DateTime.h"

// The oldest day a request may start from: the Monday validWeeks weeks before the Monday of
// now's week; 0 (no limit) when validWeeks is 0.
platform::TDateTime RequestDateLimit(platform::TDateTime now, std::int32_t validWeeks);
