#pragma once

#include <cstdint>

// Milliseconds from `since` to `now` on the system tick counter, across its wrap at 2^32.
inline std::uint32_t ElapsedTicks(std::uint32_t now, std::uint32_t since) {
    return now - since;
}

// A poll is due only when strictly more than the period has passed since the last one started.
inline bool PollDue(std::uint32_t now, std::uint32_t lastPollTicks, std::uint32_t periodSeconds) {
    return ElapsedTicks(now, lastPollTicks) > periodSeconds * 1000u;
}
