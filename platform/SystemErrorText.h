#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The system's own text for a Win32 error code, without its line end.
std::string SystemErrorText(DWORD code);

}  // namespace platform
