/*
 * Reads the FileVersion text from an executable's version resource. The lookup uses the first
 * translation entry's language and code page, then parses up to four dotted numbers into the
 * caller's array.
 */
#include "common/ExeVersion.h"

#include <windows.h>

#include <cstdio>
#include <vector>

std::string TranslationKey(std::uint16_t language, std::uint16_t codePage) {
    char key[9];
    // Language goes in the high 16 bits; for example, 0x0419 with code page 1251 (0x04E3) gives
    // "041904E3". The ninth char holds the terminator.
    std::snprintf(key, sizeof key, "%08X", (static_cast<unsigned>(language) << 16) | codePage);
    return key;
}

void ParseVersionText(const char* text, ExeVersionNumbers& version) {
    // The array is seeded with the current values, so the fields that sscanf does not reach keep
    // them; for example, "2.5" replaces only the first two.
    unsigned numbers[4] = {version[0], version[1], version[2], version[3]};
    std::sscanf(text, "%u.%u.%u.%u", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    for (int i = 0; i < 4; ++i) version[i] = numbers[i];
}

void ReadExeVersion(const std::string& path, ExeVersionNumbers& version) {
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    // Without a readable version block, the version is left untouched, as it is on every later
    // failure.
    if (size == 0) return;
    std::vector<char> block(size);
    if (!::GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return;

    void* translation = nullptr;
    UINT translationLength = 0;
    if (!::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &translationLength) ||
        translationLength < 4) {
        return;
    }
    const auto* words = static_cast<const WORD*>(translation);
    const std::string query = "\\StringFileInfo\\" + TranslationKey(words[0], words[1]) + "\\FileVersion";

    void* text = nullptr;
    UINT textLength = 0;
    // Without a FileVersion string for that translation, nothing is parsed.
    if (::VerQueryValueA(block.data(), query.c_str(), &text, &textLength) && text != nullptr) {
        ParseVersionText(static_cast<const char*>(text), version);
    }
}
