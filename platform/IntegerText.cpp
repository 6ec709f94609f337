/*
 * Parses integer text by hand: it skips blanks, reads a sign, detects a hexadecimal prefix, then
 * builds up the digits in 64 bits. The text is rejected as soon as the magnitude passes the limit
 * for its form. The result is the magnitude's low 32 bits, negated in two's complement for a minus
 * sign.
 */
#include "platform/IntegerText.h"

namespace platform {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    // Empty text, or a sign or prefix with no digits after it, fails.
    if (i == text.size()) return std::nullopt;

    // Negative decimal allows one more than positive, so "-2147483648" parses. Hexadecimal allows
    // all 32 bits, so "$FFFFFFFF" gives -1.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex ? HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the magnitude is at most 0xFFFFFFFF before the next
        // multiply and the 64-bit value cannot overflow.
        if (magnitude > limit) return std::nullopt;
    }

    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Negates in unsigned arithmetic: "-$1" gives 0xFFFFFFFF, that is -1.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}

}  // namespace platform
