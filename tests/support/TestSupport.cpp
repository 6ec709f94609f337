/*
 * File and timing helpers for tests: a uniquely named temporary folder removed with all its
 * content, whole-file reads and writes, message pumping and polling with time-outs, a repeatable
 * byte pattern and CRLF line splitting. The folder's destructor removes its tree through
 * RemoveTree.
 */
#include "support/TestSupport.h"

#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/Handle.h"

namespace testing_support {

TempFolder::TempFolder() {
    char base[MAX_PATH];
    ::GetTempPathA(sizeof base, base);
    // The counter is process-wide and incremented atomically, so folders made at once in one
    // process get different names; the process id separates processes, and a clash takes the next
    // number.
    static LONG counter = 0;
    for (;;) {
        const LONG n = ::InterlockedIncrement(&counter);
        path_ = std::string(base) + "harvelo-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(n) + "-" + std::to_string(::GetTickCount());
        if (::CreateDirectoryA(path_.c_str(), nullptr)) return;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + path_);
    }
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA data;
    platform::FindHandle search(::FindFirstFileA((path + "\\*").c_str(), &data));
    if (search) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = path + "\\" + name;
            ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                ::DeleteFileA(child.c_str());
            }
        } while (::FindNextFileA(search.get(), &data));
    }
    // Closing the search first means no open search refers to the folder when it is removed.
    search.reset();
    ::RemoveDirectoryA(path.c_str());
}

std::string ReadFileBytes(const std::string& path) {
    // Sharing delete too: a file that another program has just put in place by a rename is
    // still open for deletion there for a moment, and would refuse this open.
    platform::KernelHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot open " + path);
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes;
}

std::string ReadFileBytesOrEmpty(const std::string& path) {
    return PathExists(path) ? ReadFileBytes(path) : std::string();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot create " + path);
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ProgramFolder() {
    const std::string text = platform::ModuleFileName();
    // Cuts at the last backslash: C:\x\t.exe gives C:\x.
    return text.substr(0, text.find_last_of('\\'));
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG message;
        // Every waiting message is dispatched before done is asked, so steps handed over to this
        // thread run first; the wait then lasts at most 10 ms or until new input comes.
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        if (done()) return true;
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool PollUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD pauseMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        if (done()) return true;
        ::Sleep(pauseMs);
    }
    // A last check after the time-out, so done is asked at least once even with a zero time-out.
    return done();
}

std::string Pattern(std::size_t n, std::uint32_t seed) {
    std::string bytes(n, '\0');
    // Each byte is the top 8 bits of a multiply-add state derived from seed, so the same n and
    // seed always give the same bytes.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::vector<std::string> SplitCrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Text after the last CRLF becomes a final line, while a trailing CRLF adds no empty one:
    // "a\r\nb" and "a\r\nb\r\n" both give a and b.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace testing_support
