#include "tool/MainForm.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "tool/Application.h"
#include "tool/DataFolderConversion.h"
#include "tool/DataFolderPath.h"
#include "tool/WorkerPart.h"

namespace {

constexpr char kCaption[] = "Преобразование в 7-значный формат";
constexpr char kRenameCaption[] = "Преобразовать";
constexpr char kNoDataFolder[] = "Нет Data-папки";

// The form as designed, in pixels at 96 dots per inch; it is not rescaled.
constexpr int kLeft = 491, kTop = 321, kClientWidth = 400, kClientHeight = 300;
constexpr int kMemoMargin = 4, kMemoBottomGap = 44;
constexpr int kButtonWidth = 112, kButtonHeight = 25, kButtonBottomGap = 32;
constexpr int kRenameButtonId = 1;

}  // namespace

std::string MainFormCaption(const ExeVersionNumbers& version) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " v%u.%u", static_cast<unsigned>(version[0]),
                  static_cast<unsigned>(version[1]));
    return std::string(kCaption) + suffix;
}

TMainForm::TMainForm(const ExeVersionNumbers& version, std::string exeName) : exeName_(std::move(exeName)) {
    CreateFormWindow(MainFormCaption(version), kLeft, kTop, kClientWidth, kClientHeight);
    font_.reset(::CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));

    Memo.Create(Handle(), kMemoMargin, kMemoMargin, kClientWidth - 2 * kMemoMargin, kClientHeight - kMemoBottomGap);
    RenameButton.Create(Handle(), kRenameButtonId, kRenameCaption, (kClientWidth - kButtonWidth) / 2,
                        kClientHeight - kButtonBottomGap, kButtonWidth, kButtonHeight, true);
    for (HWND control : {Handle(), Memo.Handle(), RenameButton.Handle()}) {
        ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    }
    Memo.SetDoubleBuffered(true);
    SetActiveControl(RenameButton.Handle());
}

void TMainForm::RenameButtonClick() {
    RenameButton.SetEnabled(false);
    // The disabled button loses the focus; the form takes it, so Enter still finds the default button.
    if (::GetFocus() == nullptr) ::SetFocus(Handle());

    converting_ = true;
    struct ConvertingFlag {
        bool& flag;
        ~ConvertingFlag() { flag = false; }
    } convertingFlag{converting_};
    RunWorkerPart(
        [this] {
            Memo.Lines().Clear();
            const std::string dataFolder = DataFolderPath(exeName_);
            if (platform::DirectoryExists(dataFolder)) {
                ConvertDataFolder(dataFolder, Memo.Lines());
            } else {
                Memo.Lines().Append(kNoDataFolder);
            }
        },
        Application::ProcessMessage);

    RenameButton.SetEnabled(true);
}

void TMainForm::ConvertDataFolder(const std::string& dataFolder, TStrings& log) {
    ::ConvertDataFolder(dataFolder, log);
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        // A minimised window has no client area to lay out in: the controls keep their places
        // until it is restored.
        if (wParam != SIZE_MINIMIZED) LayOut(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        // A disabled button answers neither a click nor Enter, also not from the loop that runs
        // while a conversion goes on.
        if (LOWORD(wParam) == kRenameButtonId && HIWORD(wParam) == BN_CLICKED && RenameButton.Enabled()) {
            RenameButtonClick();
        }
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(kRenameButtonId, DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
        // A read-only memo keeps the window colour rather than the dialog grey.
        if (reinterpret_cast<HWND>(lParam) == Memo.Handle()) {
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_CLOSE:
        // A conversion runs to its end; the window closes after it.
        if (converting_) {
            closePending_ = true;
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultHandling(message, wParam, lParam);
}

void TMainForm::AfterMessage() {
    if (closePending_ && !converting_) {
        closePending_ = false;
        ::PostMessageA(Handle(), WM_CLOSE, 0, 0);
    }
}

void TMainForm::LayOut(int clientWidth, int clientHeight) {
    // The memo keeps its distance to every edge; the button keeps its distance to the bottom and
    // stays centred.
    ::MoveWindow(Memo.Handle(), kMemoMargin, kMemoMargin, clientWidth - 2 * kMemoMargin,
                 clientHeight - kMemoBottomGap, TRUE);
    ::MoveWindow(RenameButton.Handle(), clientWidth / 2 - kButtonWidth / 2, clientHeight - kButtonBottomGap,
                 kButtonWidth, kButtonHeight, TRUE);
}
