/*
 * Keeps the newest day-file name offered, starting from the limit, and renders its day as six
 * characters.
 */
#include "client/NewestDayFile.h"

#include <cstdio>
#include <cstring>

#include "client/DayFileName.h"

void TNewestDayFile::Offer(const std::string& name, std::uint64_t size, const std::string& ext) {
    platform::TDateTime date;
    // Because the test is "older than", an equal day replaces the choice; a limit above every
    // file's day leaves Start at 0.
    if (!ParseDayFileName(name, ext, date) || date < Best) return;
    Best = date;
    // Sizes of 4 GiB and more lose their high bits here.
    Start = static_cast<std::uint32_t>(size);
}

void TNewestDayFile::FormatDate(char (&date)[6]) const {
    // 0 means no file was taken and no limit was given.
    if (Best == 0) {
        std::memcpy(date, "??????", sizeof date);
        return;
    }
    const platform::DateParts parts = platform::DecodeDate(Best);
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%02u", parts.Day, parts.Month, parts.Year % 100);
    std::memcpy(date, text, sizeof date);
}
