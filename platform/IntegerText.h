#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Integer text as the class library reads it: optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
// Decimal values must fit 32 signed bits; hexadecimal ones 32 bits, taken as their bit pattern.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

}  // namespace platform
