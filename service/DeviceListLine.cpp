/*
 * Matches a device-list line. It must hold a serial of 5 to 7 digits, a colon, separators, the
 * literal "PASSWORD=", a password of 1 to 8 letters, digits, underscores or hyphens, optional
 * separators and a semicolon. The serial and the password are the two captured groups.
 */
#include "service/DeviceListLine.h"

#include <vector>

#include "service/PatternPieces.h"

namespace {

CharSet PasswordChars() {
    return CharsOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

const std::vector<PatternPiece>& DeviceLinePieces() {
    static const std::vector<PatternPiece> pieces = [] {
        std::vector<PatternPiece> list;
        list.push_back({DigitChars(), 5, 7, 1});
        list.push_back({OneChar(':'), 1, 1, 0});
        // At least one separator must follow the colon, while none is needed before the semicolon.
        // For example, "1234567: PASSWORD=ab_1;" gives serial 1234567 and password "ab_1".
        list.push_back({SeparatorChars(), 1, PatternPiece::kUnbounded, 0});
        for (const PatternPiece& piece : LiteralPieces("PASSWORD=")) list.push_back(piece);
        list.push_back({PasswordChars(), 1, 8, 2});
        list.push_back({SeparatorChars(), 0, PatternPiece::kUnbounded, 0});
        list.push_back({OneChar(';'), 1, 1, 0});
        return list;
    }();
    return pieces;
}

}  // namespace

bool MatchDeviceListLine(const std::string& line, std::uint32_t& serial, std::string& password) {
    std::vector<std::string> groups;
    if (!MatchAtStart(line, DeviceLinePieces(), 2, groups)) return false;
    // At most seven digits, so the largest serial, 9999999, fits the 32-bit value.
    serial = DecimalValue(groups[0]);
    password = groups[1];
    return true;
}
