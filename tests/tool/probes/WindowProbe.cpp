// Reads the running tool's window from outside, as a user would see it, for the window test:
//   WindowProbe caption FILE   the form's caption
//   WindowProbe memo FILE      the memo's text
//   WindowProbe button FILE    "enabled" or "disabled"
//   WindowProbe close FILE     asks the form to close; writes "sent"
//   WindowProbe resources EXE FILE   the icon group, manifest and version texts of EXE
// Texts are written as the window holds them (code page 1251). Exit code 2: no such window.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteAll(const char* path, const std::string& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string TextOf(HWND window) {
    const LRESULT length = ::SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    const LRESULT got = ::SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
}

std::string Resource(HMODULE module, LPCSTR type, LPCSTR name) {
    HRSRC found = ::FindResourceA(module, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    const char* data = static_cast<const char*>(::LockResource(loaded));
    return data != nullptr ? std::string(data, ::SizeofResource(module, found)) : std::string();
}

std::string Resources(const char* exe) {
    HMODULE module = ::LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return "unreadable\n";
    std::string report;
    report += "icon group MAINICON: " + std::string(Resource(module, RT_GROUP_ICON, "MAINICON").empty() ? "no" : "yes") + "\n";
    report += "manifest:\n" + Resource(module, RT_MANIFEST, MAKEINTRESOURCEA(1)) + "\n";
    ::FreeLibrary(module);

    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(exe, &handle);
    std::vector<char> block(size > 0 ? size : 1);
    void* value = nullptr;
    UINT length = 0;
    if (size > 0 && ::GetFileVersionInfoA(exe, 0, size, block.data()) &&
        ::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        const auto* words = static_cast<const WORD*>(value);
        char line[64];
        std::snprintf(line, sizeof line, "translations: %u, first %04X %u\n", length / 4, words[0], words[1]);
        report += line;
        if (::VerQueryValueA(block.data(), "\\StringFileInfo\\041904E3\\FileVersion", &value, &length)) {
            report += "041904E3 FileVersion: " + std::string(static_cast<const char*>(value)) + "\n";
        }
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "resources") return WriteAll(argv[3], Resources(argv[2])) ? 0 : 1;
    if (argc != 3) return 1;
    const std::string what = argv[1];
    HWND form = ::FindWindowA("RenumoForm", nullptr);
    if (form == nullptr) return 2;
    std::string answer;
    if (what == "caption") {
        answer = TextOf(form);
    } else if (what == "memo") {
        answer = TextOf(::FindWindowExA(form, nullptr, "Edit", nullptr));
    } else if (what == "button") {
        answer = ::IsWindowEnabled(::FindWindowExA(form, nullptr, "Button", nullptr)) ? "enabled" : "disabled";
    } else if (what == "close") {
        ::PostMessageA(form, WM_CLOSE, 0, 0);
        answer = "sent";
    } else {
        return 1;
    }
    return WriteAll(argv[2], answer) ? 0 : 1;
}
