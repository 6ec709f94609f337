/*
 * Recognises legacy day-file names and builds their current names. A name's length chooses one of
 * the kForms entries, which sscanf reads. The serial, extension and date are then checked in turn.
 * CurrentDayFileName joins the seven-digit serial, the yymmdd stamp and the DayFileExt entry at
 * the extension index.
 */
#include "tool/LegacyNames.h"

#include <cstdio>
#include <cstring>

#include "platform/IntegerText.h"

namespace {

// length is the exact name length; conversions is the sscanf count of a full match;
// extensionIndexes point into DayFileExt.
struct OldNameForm {
    std::size_t length;
    const char* pattern;
    int conversions;
    bool dateOnly;
    // The extensions the form accepts, tried in this order, with their indexes.
    const char* extensions[2];
    int extensionIndexes[2];
};

// "12345-010203.bin" has 16 characters, so it uses the first form, where "bin" and "log" share one
// length.
const OldNameForm kForms[] = {
    {16, "%5u-%2u%2u%2u.%3s", 5, true, {"bin", "log"}, {0, 3}},
    {17, "%5u-%2u%2u%2u.%4s", 5, true, {"sbin", nullptr}, {1, 0}},
    {18, "%5u-%2u%2u%2u.%5s", 5, true, {"route", nullptr}, {2, 0}},
    {23, "%5u-%2u%2u%2u-%2u%2u%2u.%3s", 8, false, {"bin", nullptr}, {0, 0}},
    {24, "%5u-%2u%2u%2u-%2u%2u%2u.%4s", 8, false, {"sbin", nullptr}, {1, 0}},
};

const OldNameForm* FormOfLength(std::size_t length) {
    for (const OldNameForm& form : kForms) {
        if (form.length == length) return &form;
    }
    return nullptr;
}

}  // namespace

bool ParseOldFileName(const std::string& name, std::int32_t& serial, platform::TDateTime& dateTime, bool& dateOnly,
                      int& extensionIndex) {
    const OldNameForm* form = FormOfLength(name.size());
    if (form == nullptr) return false;

    unsigned number = 0, day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Six bytes hold the five characters of the longest extension field plus its terminator.
    char extension[6] = {};
    const int converted =
        form->dateOnly
            ? std::sscanf(name.c_str(), form->pattern, &number, &day, &month, &year, extension)
            : std::sscanf(name.c_str(), form->pattern, &number, &day, &month, &year, &hour, &minute, &second, extension);
    if (converted != form->conversions) return false;

    // A signed field reads as a huge unsigned number, which no check below lets through.
    if (number == 0 || number >= 100000) return false;

    int index = -1;
    // The search stops at a null entry; for example, "log" in a 16-character name gives index 3.
    for (int i = 0; i < 2 && form->extensions[i] != nullptr; ++i) {
        if (::_stricmp(extension, form->extensions[i]) == 0) {
            index = form->extensionIndexes[i];
            break;
        }
    }
    if (index < 0) return false;

    // A year field of "-1" must not wrap round to 1999.
    if (year > 99) return false;
    // "12345-010203.bin" reads day 1, month 2, year 3 and encodes 1 February 2003;
    // CurrentDayFileName then gives "0012345-030201.bin".
    const bool valid = form->dateOnly
                           ? platform::TryEncodeDate(2000 + year, month, day, dateTime)
                           : platform::TryEncodeDateTime(2000 + year, month, day, hour, minute, second, 0, dateTime);
    if (!valid) return false;

    serial = static_cast<std::int32_t>(number);
    dateOnly = form->dateOnly;
    extensionIndex = index;
    return true;
}

std::optional<std::int32_t> FolderNameNumber(const std::string& name, std::size_t length) {
    if (name.size() != length) return std::nullopt;
    return platform::TryStrToInt(name);
}

std::string SevenDigitName(std::int32_t number) {
    char text[16];
    // 12345 becomes "0012345"; a number with more than seven digits is written in full.
    std::snprintf(text, sizeof text, "%07ld", static_cast<long>(number));
    return text;
}

std::string DayFileStamp(platform::TDateTime dateTime, bool dateOnly) {
    const platform::DateParts date = platform::DecodeDate(dateTime);
    char text[32];
    if (dateOnly) {
        // Year % 100 undoes the 2000 + year used when parsing.
        std::snprintf(text, sizeof text, "-%02u%02u%02u", date.Year % 100, date.Month, date.Day);
    } else {
        const platform::TimeParts time = platform::DecodeTime(dateTime);
        std::snprintf(text, sizeof text, "-%02u%02u%02u-%02u%02u%02u", date.Year % 100, date.Month, date.Day, time.Hour,
                      time.Minute, time.Second);
    }
    return text;
}

std::string CurrentDayFileName(std::int32_t serial, platform::TDateTime dateTime, bool dateOnly, int extensionIndex) {
    return SevenDigitName(serial) + DayFileStamp(dateTime, dateOnly) + DayFileExt[extensionIndex];
}
