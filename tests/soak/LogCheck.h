#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading the service's daily log back as a soak sees it: every line whole, every block line
// telling which day file grew by how much.
namespace soak {

// The lines of a log file without their CR LF; `whole` is false when the bytes do not end in
// CR LF or a line holds a lone CR or LF.
std::vector<std::string> SplitLogLines(const std::string& bytes, bool& whole);

// "[dd.mm.yyyy hh:mm:ss] " with a real date and time, then a non-empty text; gives the text.
bool SplitStampedLine(const std::string& line, std::string& text);

struct BlockLine {
    std::uint32_t Serial = 0;
    std::string Date;  // DDMMYY, as the line writes it without the dots
    std::uint32_t Bytes = 0;
};

// "0012345 - 15.01.24 (принято 1 234 байта)" with digits grouped by the separator and the ending
// that the count takes.
std::optional<BlockLine> ParseBlockLine(const std::string& text, const std::string& thousandSeparator);

}  // namespace soak
