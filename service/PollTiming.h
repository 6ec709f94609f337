#pragma once

#include <cstdint>

// Milliseconds from `ticks` to `now` on the system tick counter, across its wrap at 2^32.
inline std::uint32_t TicksSince(std::uint32_t ticks, std::uint32_t now) {
    return now - ticks;
}

// A poll is due only when strictly more than the period has passed since the last one started.
inline bool PollDue(std::uint32_t now, std::uint32_t lastPollTicks, std::uint32_t periodSeconds) {
    return TicksSince(lastPollTicks, now) > periodSeconds * 1000u;
}
