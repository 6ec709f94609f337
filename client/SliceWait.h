#pragma once

#include <cstdint>

// A wait cut into short slices, so that the waiting thread looks at a request to terminate
// between them. Times are tick counts in milliseconds.

// Milliseconds from start to now as an unsigned difference, so that the wrap-around of the
// tick count does not matter.
constexpr std::uint32_t TicksBetween(std::uint32_t start, std::uint32_t now) {
    return now - start;
}

// The next slice of a wait that may last limitMs in all: sliceMs, or what is left of the limit
// when that is less; 0 once the limit has been reached.
constexpr std::uint32_t NextSliceMs(std::uint32_t elapsedMs, std::uint32_t limitMs, std::uint32_t sliceMs) {
    if (elapsedMs >= limitMs) return 0;
    const std::uint32_t left = limitMs - elapsedMs;
    return left < sliceMs ? left : sliceMs;
}
