#pragma once

#include <windows.h>

#include <string>

#include "tool/TStrings.h"

// A read-only multi-line edit control with a vertical scroll bar and no word wrap. Its lines may
// be changed from any thread: every change is one message sent to the control, carried out by the
// control's own thread before the call returns.
class TMemo {
public:
    TMemo() : lines_(*this) {}
    ~TMemo();
    TMemo(const TMemo&) = delete;
    TMemo& operator=(const TMemo&) = delete;

    // The control, a child of `parent`, which destroys it. Raises platform::Exception on failure.
    void Create(HWND parent, int left, int top, int width, int height);

    HWND Handle() const noexcept { return window_; }
    TStrings& Lines() noexcept { return lines_; }
    std::string Text() const;

    // Paint through an off-screen bitmap, so appending lines does not flicker.
    void SetDoubleBuffered(bool value) noexcept { doubleBuffered_ = value; }
    bool DoubleBuffered() const noexcept { return doubleBuffered_; }

private:
    class MemoLines : public TStrings {
    public:
        explicit MemoLines(TMemo& memo) : memo_(memo) {}
        void Clear() override;
        void Append(const std::string& line) override;

    private:
        TMemo& memo_;
    };

    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    void PaintBuffered();

    HWND window_ = nullptr;
    bool doubleBuffered_ = false;
    MemoLines lines_;
};
