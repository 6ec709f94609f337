/*
 * Recognises names in a server tree. A server folder name yields an address and a port through the
 * shared pattern matcher, and a device-list file is recognised by its last three characters.
 */
#include "service/DbfTreeNames.h"

#include <vector>

#include "service/PatternPieces.h"

namespace {

const std::vector<PatternPiece>& ServerFolderPieces() {
    static const std::vector<PatternPiece> pieces = [] {
        std::vector<PatternPiece> list;
        for (int part = 0; part < 4; ++part) {
            if (part > 0) list.push_back({AnyChar(), 1, 1, 1});
            list.push_back({DigitChars(), 1, 3, 1});
        }
        list.push_back({OneChar('-'), 1, 1, 0});
        list.push_back({DigitChars(), 2, 5, 2});
        return list;
    }();
    return pieces;
}

}  // namespace

bool MatchServerFolderName(const std::string& name, std::string& address, std::uint16_t& port) {
    std::vector<std::string> groups;
    if (!MatchAtStart(name, ServerFolderPieces(), 2, groups)) return false;
    address = groups[0];
    // A five-digit port wraps in the cast: 70000 gives 4464.
    port = static_cast<std::uint16_t>(DecimalValue(groups[1]));
    return true;
}

bool IsDeviceListFileName(const std::string& name) {
    return name.size() >= 3 && LowerCaseAscii(name.substr(name.size() - 3)) == "vmd";
}
