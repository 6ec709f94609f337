/*
 * Creates a push button as a child window. Its id rides in the menu slot, so the parent's
 * WM_COMMAND names it, and a failed creation raises the system's error text.
 */
#include "tool/Button.h"

#include "platform/Exception.h"
#include "platform/SystemErrorText.h"

void TButton::Create(HWND parent, int id, const std::string& caption, int left, int top, int width, int height,
                     bool isDefault) {
    id_ = id;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    window_ = ::CreateWindowExA(0, "BUTTON", caption.c_str(), style, left, top, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleA(nullptr),
                                nullptr);
    if (window_ == nullptr) throw platform::Exception(platform::SystemErrorText(::GetLastError()));
}
