#pragma once

#include <cstdint>
#include <string>

namespace peers {

// Plain decimal digits, nothing else, no greater than max.
bool ParseDecimal(const std::string& text, std::uint64_t max, std::uint64_t& value);

}  // namespace peers
