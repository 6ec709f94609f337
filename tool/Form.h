#pragma once

#include <windows.h>

#include <string>

#include "tool/WindowHandles.h"

// A top-level window whose messages go to a virtual handler. Exceptions that leave the handler
// go to the application's exception handler, as the class library's message handling does.
class TForm {
public:
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const noexcept { return window_.get(); }

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Shows the window and gives the keyboard focus to the active control.
    void Show();

protected:
    TForm() = default;

    // The window at this screen position with this client size; sizeable, in the button face colour.
    void CreateFormWindow(const std::string& caption, int left, int top, int clientWidth, int clientHeight);

    // The control that gets the focus when the form is shown or activated again.
    void SetActiveControl(HWND control) noexcept { activeControl_ = control; }

    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs after every message, also after one whose handler raised an exception.
    virtual void AfterMessage() {}

    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WindowHandle window_;
    HWND activeControl_ = nullptr;
};
