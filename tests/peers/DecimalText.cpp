/*
 * Parses unsigned decimal text with an upper bound, refusing empty text, any non-digit and any
 * value above max.
 */
#include "DecimalText.h"

#include <cctype>

namespace peers {

bool ParseDecimal(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty()) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying: with max 255, the text 256 reaches 25 and then 6, which fails
        // because 25 > 249 / 10.
        if (result > (max - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

}  // namespace peers
