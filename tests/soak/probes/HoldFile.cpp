#include <windows.h>

// Holds the file named on its command line open for writing, sharing reading only, as another
// program appending to it would, until it is ended (or two minutes have passed).
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const HANDLE file =
        ::CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    ::Sleep(120000);
    ::CloseHandle(file);
    return 0;
}
