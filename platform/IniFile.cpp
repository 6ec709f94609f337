/*
 * TIniFile reads and writes one ini file through the Windows private-profile functions and keeps
 * only the file's path. Reads go through ReadString: ReadInteger parses its text with StrToIntDef,
 * and ReadBool treats any nonzero integer as true. Writes go through WriteString, which throws on
 * failure. ValueExists lists the section's key names and compares them without case. The
 * destructor's all-null write asks the system to flush its cached copy of the file.
 */
#include "platform/IniFile.h"

#include <windows.h>

#include <vector>

#include "platform/Exception.h"
#include "platform/IntegerText.h"

namespace platform {

namespace {

constexpr DWORD kValueBufferSize = 2048;

bool SameKey(const char* a, const std::string& b) {
    // Compares case-insensitively under the user's locale, matching key names without case.
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b.c_str(), -1) == CSTR_EQUAL;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str());
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    // The key list of the section: names separated by zero bytes, ended by two.
    std::vector<char> names(16 * 1024);
    for (;;) {
        const DWORD size = static_cast<DWORD>(names.size());
        const DWORD got =
            ::GetPrivateProfileStringA(section.c_str(), nullptr, "", names.data(), size, fileName_.c_str());
        // When the list does not fit, the call returns the buffer size minus two. A smaller count
        // means the whole list was read; otherwise the buffer is doubled and read again.
        if (got + 2 < size) break;
        names.resize(names.size() * 2);
    }
    // Steps from name to name past each terminating zero. The empty name after the last one, which
    // is the list's second zero, ends the walk. A missing section gives the empty default and
    // therefore false.
    for (const char* name = names.data(); *name != '\0'; name += std::char_traits<char>::length(name) + 1) {
        if (SameKey(name, key)) return true;
    }
    return false;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    char value[kValueBufferSize];
    const DWORD got = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), value,
                                                 kValueBufferSize, fileName_.c_str());
    // got counts the characters copied without the terminator. A longer value is cut to 2047
    // characters.
    return std::string(value, got);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const {
    // A missing or empty value returns fallback. Text that does not parse also yields fallback
    // through StrToIntDef.
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return fallback;
    return StrToIntDef(text, fallback);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    // A stored "2" or "$10" reads as true. A stored "abc" gives the fallback, because the fallback
    // is passed on as 1 or 0.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (!::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str())) {
        throw EIniFileException("Unable to write to " + fileName_);
    }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    // Written as "1" or "0" so that ReadBool reads it back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

// A null value removes the key from the section.
void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    ::WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, fileName_.c_str());
}

}  // namespace platform
