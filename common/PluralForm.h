#pragma once

#include <cstdint>

// The Russian plural form of a count, which picks the ending of the noun that follows it.
enum class PluralForm { One, Few, Many };

PluralForm GetPluralForm(std::uint64_t count);
