/*
 * Turns a Win32 error code into the system's message text, falling back to a generic text with the
 * number.
 */
#include "platform/SystemErrorText.h"

namespace platform {

std::string SystemErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&buffer), 0, nullptr);
    // A zero length means the system has no text for the code; the fallback reads, for example,
    // "System error 1234".
    std::string text = length != 0 ? std::string(buffer, length) : "System error " + std::to_string(code);
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace platform
