/*
 * Creates a top-level window and routes its messages to the owning form. CreateFormWindow
 * registers the window class if it is not yet registered, then creates the window with `this` as
 * its creation parameter. On WM_NCCREATE, WindowProc stores the form in the window's user data and
 * sets window_. Every later message goes to the virtual HandleMessage; exceptions are caught and
 * passed on, and AfterMessage runs after each message. WM_NCDESTROY and the destructor both clear
 * the user data, so later messages fall through to DefWindowProcA.
 */
#include "tool/Form.h"

#include <vector>

#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "platform/SystemErrorText.h"
#include "tool/Application.h"

namespace {

constexpr char kFormClass[] = "RenumoForm";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

void RegisterFormClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXA formClass{};
    // An existing class is kept as it is, so a later form reuses the procedure and icon that were
    // registered first.
    if (::GetClassInfoExA(instance, kFormClass, &formClass)) return;
    formClass.cbSize = sizeof formClass;
    formClass.style = CS_DBLCLKS;
    formClass.lpfnWndProc = procedure;
    formClass.hInstance = instance;
    formClass.hIcon = ::LoadIconA(instance, "MAINICON");
    formClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // A system colour index plus one is how a class names a system colour as its background brush.
    formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    formClass.lpszClassName = kFormClass;
    ::RegisterClassExA(&formClass);
}

}  // namespace

TForm::~TForm() {
    // The window outlives the derived part of this object: detach it before it is destroyed.
    if (window_) ::SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
}

void TForm::CreateFormWindow(const std::string& caption, int left, int top, int clientWidth, int clientHeight) {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    RegisterFormClass(instance, WindowProc);
    // Turns the wanted client size into the outer window size that this style needs.
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
    // The window procedure takes ownership of the window as it is created.
    ::CreateWindowExA(0, kFormClass, caption.c_str(), kFormStyle, left, top, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, this);
    // window_ is only set from WindowProc during WM_NCCREATE, so an empty handle here means
    // creation failed.
    if (!window_) throw platform::Exception(platform::SystemErrorText(::GetLastError()));
}

std::string TForm::Caption() const {
    const int length = ::GetWindowTextLengthA(Handle());
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    // The copy uses the count actually copied, which may be less than the length reported first.
    const int got = ::GetWindowTextA(Handle(), text.data(), length + 1);
    return std::string(text.data(), got > 0 ? got : 0);
}

void TForm::SetCaption(const std::string& caption) {
    ::SetWindowTextA(Handle(), caption.c_str());
}

void TForm::Show() {
    ::ShowWindow(Handle(), SW_SHOWNORMAL);
    ::UpdateWindow(Handle());
    if (activeControl_ != nullptr) ::SetFocus(activeControl_);
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultHandling(message, wParam, lParam);
}

LRESULT TForm::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // Keep the focused control across deactivation, as a dialog does.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            // A focus outside this form is not stored, so reactivation never steals focus from
            // another window.
            if (focus != nullptr && ::IsChild(Handle(), focus)) activeControl_ = focus;
        } else if (activeControl_ != nullptr && ::IsWindowEnabled(activeControl_)) {
            ::SetFocus(activeControl_);
        } else {
            // The form itself, so Enter still reaches the default button.
            ::SetFocus(Handle());
        }
        return 0;
    case WM_DESTROY:
        // Only the main form ends the message loop; closing any other form leaves the program
        // running.
        if (Application::MainForm() == this) ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcA(Handle(), message, wParam, lParam);
    }
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* form = static_cast<TForm*>(created->lpCreateParams);
        form->window_.reset(window);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, or after the form has detached, get default handling.
    if (form == nullptr) return ::DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        form->window_.release();
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    // An exception must not pass back through the system's callback, so it is caught and handled
    // here.
    try {
        result = form->HandleMessage(message, wParam, lParam);
    } catch (...) {
        platform::HandleApplicationException();
    }
    form->AfterMessage();
    return result;
}
