#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The one shape of pattern that the service's folder, file and line names need: a run of
// pieces at the start of a text, each a set of characters repeated between a lower and an
// upper bound, some of them making up numbered groups. Repeats are greedy and give back
// characters as a backtracking matcher does; whatever follows the last piece is ignored.
using CharSet = std::bitset<256>;

struct PatternPiece {
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    CharSet accepts;
    std::size_t min;
    std::size_t max;
    int group;  // 0: in no group; otherwise the group's number, counted from 1
};

CharSet DigitChars();                   // 0-9
CharSet AnyChar();                      // every byte
CharSet OneChar(char c);
CharSet SeparatorChars();               // blank, tab, line feed, carriage return, form feed
CharSet CharsOf(const std::string& characters);

// Pieces that match the literal text, in no group.
std::vector<PatternPiece> LiteralPieces(const std::string& text);

// The value of a short run of decimal digits (as the groups of digits give it).
std::uint32_t DecimalValue(const std::string& digits);

// A-Z turned into a-z, every other byte kept (as the names are compared).
std::string LowerCaseAscii(std::string text);

// On a match, groups[g - 1] holds the text of group g for g = 1 .. groupCount.
bool MatchAtStart(const std::string& text, const std::vector<PatternPiece>& pieces, int groupCount,
                  std::vector<std::string>& groups);
