#pragma once

#include <windows.h>

#include <string>

// A push button; its clicks reach the parent as WM_COMMAND with its id.
class TButton {
public:
    TButton() = default;
    TButton(const TButton&) = delete;
    TButton& operator=(const TButton&) = delete;

    // The control, a child of `parent`, which destroys it. A default button is the one Enter presses.
    // Raises platform::Exception on failure.
    void Create(HWND parent, int id, const std::string& caption, int left, int top, int width, int height,
                bool isDefault);

    HWND Handle() const noexcept { return window_; }
    int Id() const noexcept { return id_; }

    bool Enabled() const { return ::IsWindowEnabled(window_) != FALSE; }
    void SetEnabled(bool value) { ::EnableWindow(window_, value ? TRUE : FALSE); }

private:
    HWND window_ = nullptr;
    int id_ = 0;
};
