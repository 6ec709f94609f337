/*
 * Builds character sets and piece lists, and matches pieces at the start of a text by recursive
 * backtracking. MatchFrom records in ends where each piece stopped on the successful path.
 * MatchAtStart then cuts each group's text from those recorded ends.
 */
#include "service/PatternPieces.h"

namespace {

// Ends[i] is where piece i stopped in the match being tried.
bool MatchFrom(const std::string& text, const std::vector<PatternPiece>& pieces, std::size_t index,
               std::size_t position, std::vector<std::size_t>& ends) {
    if (index == pieces.size()) return true;
    const PatternPiece& piece = pieces[index];
    std::size_t run = 0;
    // The run is greedy: it takes as many accepted characters as max and the text allow. With
    // kUnbounded as max, only the end of the text bounds it.
    while (run < piece.max && position + run < text.size() &&
           piece.accepts[static_cast<unsigned char>(text[position + run])]) {
        ++run;
    }
    if (run < piece.min) return false;
    // Gives back one character at a time, down to min, and tries the rest of the pattern after
    // each. The count == min test comes before the decrement, so a min of 0 ends the loop without
    // wrapping below zero.
    for (std::size_t count = run;; --count) {
        ends[index] = position + count;
        if (MatchFrom(text, pieces, index + 1, position + count, ends)) return true;
        if (count == piece.min) return false;
    }
}

}  // namespace

CharSet DigitChars() {
    return CharsOf("0123456789");
}

CharSet AnyChar() {
    return CharSet().set();
}

CharSet OneChar(char c) {
    return CharSet().set(static_cast<unsigned char>(c));
}

CharSet SeparatorChars() {
    return CharsOf(" \t\n\r\f");
}

CharSet CharsOf(const std::string& characters) {
    CharSet set;
    for (char c : characters) set.set(static_cast<unsigned char>(c));
    return set;
}

std::vector<PatternPiece> LiteralPieces(const std::string& text) {
    std::vector<PatternPiece> pieces;
    for (char c : text) pieces.push_back({OneChar(c), 1, 1, 0});
    return pieces;
}

std::uint32_t DecimalValue(const std::string& digits) {
    std::uint32_t value = 0;
    // Each digit shifts the value one decimal place, so "0042" gives 42 and an empty string gives
    // 0.
    for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

std::string LowerCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool MatchAtStart(const std::string& text, const std::vector<PatternPiece>& pieces, int groupCount,
                  std::vector<std::string>& groups) {
    std::vector<std::size_t> ends(pieces.size());
    if (!MatchFrom(text, pieces, 0, 0, ends)) return false;
    groups.assign(static_cast<std::size_t>(groupCount), std::string());
    for (int group = 1; group <= groupCount; ++group) {
        std::size_t begin = std::string::npos;
        std::size_t end = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].group != group) continue;
            // A group starts where the piece before its first piece ended (0 for the first piece)
            // and ends where its last piece ended. A group number that no piece carries stays an
            // empty string.
            const std::size_t start = i == 0 ? 0 : ends[i - 1];
            if (begin == std::string::npos) begin = start;
            end = ends[i];
        }
        if (begin != std::string::npos) groups[static_cast<std::size_t>(group) - 1] = text.substr(begin, end - begin);
    }
    return true;
}
