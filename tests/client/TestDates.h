/*
 * Encodes a calendar date for tests, failing the current test when TryEncodeDate rejects it.
 */
#pragma once

#include <gtest/gtest.h>

#include "platform/DateTime.h"

namespace client_testing {

inline platform::TDateTime Day(unsigned year, unsigned month, unsigned day) {
    platform::TDateTime date = 0;
    EXPECT_TRUE(platform::TryEncodeDate(year, month, day, date));
    return date;
}

}  // namespace client_testing
