#pragma once

#include <windows.h>

#include "platform/Handle.h"

// Owners of the window and GDI handles the tool makes. Child windows need none: their parent
// destroys them with itself.

struct WindowTraits {
    using Value = HWND;
    static Value None() noexcept { return nullptr; }
    static bool IsFailure(Value v) noexcept { return v == nullptr; }
    static void Close(Value v) noexcept { ::DestroyWindow(v); }
};

template <typename Object>
struct GdiObjectTraits {
    using Value = Object;
    static Value None() noexcept { return nullptr; }
    static bool IsFailure(Value v) noexcept { return v == nullptr; }
    static void Close(Value v) noexcept { ::DeleteObject(v); }
};

struct MemoryDcTraits {
    using Value = HDC;
    static Value None() noexcept { return nullptr; }
    static bool IsFailure(Value v) noexcept { return v == nullptr; }
    static void Close(Value v) noexcept { ::DeleteDC(v); }
};

using WindowHandle = platform::UniqueHandle<WindowTraits>;
using FontHandle = platform::UniqueHandle<GdiObjectTraits<HFONT>>;
using BitmapHandle = platform::UniqueHandle<GdiObjectTraits<HBITMAP>>;
using MemoryDc = platform::UniqueHandle<MemoryDcTraits>;

// Selects an object into a device context for one scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectedObject() { ::SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};
