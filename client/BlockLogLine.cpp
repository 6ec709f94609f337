/*
 * Builds a block's log line from four pieces: the serial padded to seven digits, the date
 * characters regrouped as DD.MM.YY, the count split into groups of three digits, and an ending
 * chosen by GetPluralForm that also closes the parenthesis.
 */
#include "client/BlockLogLine.h"

#include <cstdio>

#include "common/PluralForm.h"

namespace {

std::string GroupDigits(std::uint32_t value, const std::string& separator) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before every digit with a multiple of three digits after it. For
        // 1234567 (seven digits), it goes before index 1 (six remain) and index 4 (three remain),
        // giving "1 234 567" with a space separator.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
        text += digits[i];
    }
    return text;
}

const char* Ending(std::uint32_t count) {
    switch (GetPluralForm(count)) {
        case PluralForm::One:
            return ")";
        case PluralForm::Few:
            return "а)";
        case PluralForm::Many:
        default:
            return "ов)";
    }
}

}  // namespace

std::string FormatBlockLine(std::uint32_t serial, const char* date, std::uint32_t count,
                            const std::string& thousandSeparator) {
    char head[64];
    std::snprintf(head, sizeof head, "%07u - %c%c.%c%c.%c%c (принято ", serial, date[0], date[1], date[2], date[3],
                  date[4], date[5]);
    return head + GroupDigits(count, thousandSeparator) + " байт" + Ending(count);
}
