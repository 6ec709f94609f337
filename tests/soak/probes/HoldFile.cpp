#include <windows.h>

#include <cstdlib>

// Holds the file named on its command line open for writing, sharing reading only, as another
// program appending to it would, until it is ended (or two minutes have passed). Once it holds
// the file it sets the event whose inherited handle is its second argument: its starter learns
// so without opening the file itself, which would compete with this open.
// Its exit code says why it ended: 0 after its time, ERROR_INVALID_PARAMETER for a wrong command
// line, else the system's error of the open or of setting the event.
int main(int argc, char** argv) {
    if (argc != 3) return ERROR_INVALID_PARAMETER;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || value == 0) return ERROR_INVALID_PARAMETER;
    const HANDLE held = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));

    const HANDLE file =
        ::CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
    if (!::SetEvent(held)) return static_cast<int>(::GetLastError());
    ::Sleep(120000);
    ::CloseHandle(file);
    return 0;
}
