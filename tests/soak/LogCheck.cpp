/*
 * Reads the service log back for the soak test. SplitLogLines cuts a file at CR LF and notes any
 * torn ending, SplitStampedLine checks and strips the bracketed date-time stamp, and
 * ParseBlockLine reads a block line's serial, date and byte count. The helpers in the unnamed
 * namespace walk a string by position, and each fails rather than reading past its end.
 */
#include "LogCheck.h"

#include "client/BlockLogLine.h"

namespace soak {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number of `count` digits at `at`, or -1 when any is not a digit.
long Digits(const std::string& text, std::size_t at, std::size_t count) {
    // A span past the end counts as not digits, so callers can probe fixed positions of a short
    // line.
    if (at + count > text.size()) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool Expect(const std::string& text, std::size_t& at, const std::string& part) {
    if (text.compare(at, part.size(), part) != 0) return false;
    at += part.size();
    return true;
}

bool InRange(long value, long low, long high) {
    return value >= low && value <= high;
}

}  // namespace

std::vector<std::string> SplitLogLines(const std::string& bytes, bool& whole) {
    std::vector<std::string> lines;
    // Empty bytes give no lines and whole false.
    whole = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) whole = false;
        lines.push_back(std::move(line));
        // With no CR LF left, end is the size and start passes it, which ends the loop; a final CR
        // LF leaves start exactly at the size, so no empty last line is added.
        start = end + 2;
    }
    return lines;
}

bool SplitStampedLine(const std::string& line, std::string& text) {
    // "[dd.mm.yyyy hh:mm:ss] " and at least one byte of text.
    if (line.size() < 23 || line[0] != '[') return false;
    // The length check keeps every fixed index here in range; a missing digit shifts everything
    // after it, so a later digit or separator check fails.
    const long day = Digits(line, 1, 2), month = Digits(line, 4, 2), year = Digits(line, 7, 4);
    const long hour = Digits(line, 12, 2), minute = Digits(line, 15, 2), second = Digits(line, 18, 2);
    if (line[3] != '.' || line[6] != '.' || line[11] != ' ' || line[14] != ':' ||
        line[17] != ':' || line.compare(20, 2, "] ") != 0) {
        return false;
    }
    // The day is checked against 1–31 whatever the month.
    if (!InRange(day, 1, 31) || !InRange(month, 1, 12) || !InRange(year, 2000, 2099) || !InRange(hour, 0, 23) ||
        !InRange(minute, 0, 59) || !InRange(second, 0, 59)) {
        return false;
    }
    text = line.substr(22);
    return true;
}

std::optional<BlockLine> ParseBlockLine(const std::string& text, const std::string& thousandSeparator) {
    BlockLine block;
    const long serial = Digits(text, 0, 7);
    std::size_t at = 7;
    if (serial < 0 || !Expect(text, at, " - ")) return std::nullopt;
    // The three two-digit fields are joined without their dots, so "15.01.24" gives Date "150124".
    for (int field = 0; field < 3; ++field) {
        if (Digits(text, at, 2) < 0) return std::nullopt;
        block.Date += text.substr(at, 2);
        at += 2;
        if (field < 2 && !Expect(text, at, ".")) return std::nullopt;
    }
    if (!Expect(text, at, " (принято ")) return std::nullopt;
    const std::size_t unit = text.find(" байт", at);
    if (unit == std::string::npos) return std::nullopt;
    std::uint64_t bytes = 0;
    // Non-digits between the words are skipped here, separators included, and the round trip below
    // rejects a wrong one. Stopping once the count passes 0xFFFFFFFF keeps the 64-bit sum from
    // overflowing and keeps the cast below exact.
    for (; at < unit; ++at) {
        if (IsDigit(text[at])) bytes = bytes * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (bytes > 0xFFFFFFFFull) return std::nullopt;
    }
    block.Serial = static_cast<std::uint32_t>(serial);
    block.Bytes = static_cast<std::uint32_t>(bytes);
    // Whole only when it is the very line the service writes for these numbers.
    if (text != FormatBlockLine(block.Serial, block.Date.c_str(), block.Bytes, thousandSeparator)) return std::nullopt;
    return block;
}

}  // namespace soak
