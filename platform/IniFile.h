#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An ini file over the Windows private-profile functions. Texts are 8-bit, in the ANSI code page.
// Writes that fail raise EIniFileException ("Unable to write to <file>").
class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    ~TIniFile();  // flushes the profile cache for the file

    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const noexcept { return fileName_; }

    // A key present with an empty value counts as existing.
    bool ValueExists(const std::string& section, const std::string& key) const;

    // At most 2047 characters; blanks and enclosing quotes around the value are stripped.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const;
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Failures are not reported.
    void DeleteKey(const std::string& section, const std::string& key);

private:
    std::string fileName_;
};

}  // namespace platform
