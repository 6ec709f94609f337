#include "tool/Memo.h"

#include <commctrl.h>

#include <vector>

#include "platform/Exception.h"
#include "platform/SystemErrorText.h"
#include "tool/WindowHandles.h"

namespace {

// lParam: the text to add at the end, line end included.
constexpr UINT kAppendTextMessage = WM_APP + 1;
constexpr UINT_PTR kSubclassId = 1;

}  // namespace

void TMemo::Create(HWND parent, int left, int top, int width, int height) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                        ES_AUTOHSCROLL | ES_WANTRETURN;
    window_ = ::CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", style, left, top, width, height, parent, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
    if (window_ == nullptr) throw platform::Exception(platform::SystemErrorText(::GetLastError()));
    // Without this a multi-line edit stops taking text at about 32 K characters.
    ::SendMessageA(window_, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowSubclass(window_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

TMemo::~TMemo() {
    // The parent destroys the control later: it must not call back into this object then.
    if (window_ != nullptr) ::RemoveWindowSubclass(window_, SubclassProc, kSubclassId);
}

std::string TMemo::Text() const {
    const LRESULT length = ::SendMessageA(window_, WM_GETTEXTLENGTH, 0, 0);
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    const LRESULT got = ::SendMessageA(window_, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
}

void TMemo::MemoLines::Clear() {
    ::SendMessageA(memo_.window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
}

void TMemo::MemoLines::Append(const std::string& line) {
    const std::string text = line + "\r\n";
    ::SendMessageA(memo_.window_, kAppendTextMessage, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT CALLBACK TMemo::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR self) {
    auto* memo = reinterpret_cast<TMemo*>(self);
    switch (message) {
    case kAppendTextMessage: {
        // Both steps on the control's thread, so a click in between cannot move the insertion point.
        // Sent afresh rather than passed on: the common controls' edit takes its texts as UTF-16,
        // and only a sent message gets the 8-bit text converted.
        const LRESULT end = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
        ::SendMessageA(window, EM_SETSEL, end, end);
        ::SendMessageA(window, EM_REPLACESEL, FALSE, lParam);
        return 0;
    }
    case WM_ERASEBKGND:
        if (memo->doubleBuffered_) return 1;
        break;
    case WM_PAINT:
        if (memo->doubleBuffered_ && wParam == 0) {
            memo->PaintBuffered();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        memo->window_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void TMemo::PaintBuffered() {
    PAINTSTRUCT paint;
    HDC screen = ::BeginPaint(window_, &paint);
    RECT client;
    ::GetClientRect(window_, &client);
    MemoryDc buffer(::CreateCompatibleDC(screen));
    BitmapHandle bitmap(::CreateCompatibleBitmap(screen, client.right, client.bottom));
    if (buffer && bitmap) {
        SelectedObject selected(buffer.get(), bitmap.get());
        // The background the parent chooses for a read-only edit, then the text over it.
        auto brush = reinterpret_cast<HBRUSH>(::SendMessageA(::GetParent(window_), WM_CTLCOLORSTATIC,
                                                             reinterpret_cast<WPARAM>(buffer.get()),
                                                             reinterpret_cast<LPARAM>(window_)));
        ::FillRect(buffer.get(), &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_WINDOW));
        ::DefSubclassProc(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer.get()), PRF_CLIENT);
        ::BitBlt(screen, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
                 paint.rcPaint.bottom - paint.rcPaint.top, buffer.get(), paint.rcPaint.left, paint.rcPaint.top,
                 SRCCOPY);
    } else {
        ::DefSubclassProc(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(screen), PRF_CLIENT);
    }
    ::EndPaint(window_, &paint);
}
