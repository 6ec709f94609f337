#pragma once

#include <cstdint>
#include <string>

#include "platform/DateTime.h"

// The choice of the day file a device's request continues from, as the files are offered.
class TNewestDayFile {
public:
    explicit TNewestDayFile(platform::TDateTime limit) : Best(limit) {}

    // Takes the file when its name is a day-file name of ext and its day is not older than the
    // best so far: the newest day wins, and on the same day the file offered last.
    void Offer(const std::string& name, std::uint64_t size, const std::string& ext);

    // DDMMYY of the best day, or "??????" when there is neither a file nor a limit.
    void FormatDate(char (&date)[6]) const;

    platform::TDateTime Best;
    std::uint32_t Start = 0;  // the low 32 bits of the size of the file taken
};
