/*
 * Keeps one application title in a static string. It serves as the caption of error and
 * information boxes, which have no owner window.
 */
#include "platform/MessageDisplay.h"

#include <windows.h>

namespace platform {

namespace {

std::string& Title() {
    static std::string title;
    return title;
}

}  // namespace

void SetApplicationTitle(std::string title) {
    Title() = std::move(title);
}

const std::string& ApplicationTitle() {
    return Title();
}

// With no owner window, MB_TASKMODAL disables the calling thread's top-level windows while the box
// is shown.
void ShowErrorMessage(const std::string& text) {
    ::MessageBoxA(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void ShowInformation(const std::string& text) {
    ::MessageBoxA(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

}  // namespace platform
