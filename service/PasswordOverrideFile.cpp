/*
 * Recognises password-override file names and turns a file's bytes into a TDispPassEntry. The name
 * is lower-cased and matched against a pattern that is built once, and the text of the digit group
 * becomes the serial.
 */
#include "service/PasswordOverrideFile.h"

#include <cstring>
#include <vector>

#include "service/PatternPieces.h"

namespace {

const std::vector<PatternPiece>& PasswordFilePieces() {
    static const std::vector<PatternPiece> pieces = [] {
        std::vector<PatternPiece> list;
        // This is group 1, the serial. For "1234567psw" the 7 digits are tried first and fail on
        // "ps" against "p"; 6 digits then leave '7' for the any-character piece, so the serial is
        // 123456.
        list.push_back({DigitChars(), 5, 7, 1});
        list.push_back({AnyChar(), 1, 1, 0});
        for (const PatternPiece& piece : LiteralPieces("psw")) list.push_back(piece);
        return list;
    }();
    return pieces;
}

}  // namespace

bool MatchPasswordFileName(const std::string& name, std::uint32_t& serial) {
    std::vector<std::string> groups;
    if (!MatchAtStart(LowerCaseAscii(name), PasswordFilePieces(), 1, groups)) return false;
    serial = DecimalValue(groups[0]);
    return true;
}

std::unique_ptr<TDispPassEntry> MakeDispPassEntry(std::uint32_t serial, const std::string& content) {
    auto entry = std::make_unique<TDispPassEntry>();
    entry->Serial = serial;
    const std::string text = content.substr(0, content.find('\0'));
    if (!text.empty()) {
        // At most 8 bytes are copied, so "abc" becomes "abc" followed by five blanks and the
        // closing zero byte.
        const std::size_t length = text.size() < 8 ? text.size() : 8;
        std::memset(entry->Password, ' ', 8);
        std::memcpy(entry->Password, text.data(), length);
        entry->Password[8] = '\0';
    }
    return entry;
}
