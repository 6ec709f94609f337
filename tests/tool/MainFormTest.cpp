/*
 * Tests the tool's main form: its caption, the place, style and font of its memo and button, how
 * they follow resizing and minimising, and what a button press does. The conversion's lines arrive
 * on the window thread from a worker. Two hooks on the test thread write what they see into the
 * MemoWatch that g_watch points at: memo clears, the memo and button state at each line, clicks
 * and Enter during a conversion, closing and destruction. ScriptedForm runs a test's step on the
 * worker before the real conversion, so a test can post messages mid-run or throw. The fixture
 * installs the hooks before Watch or Click fill in the watch, and clears g_watch before unhooking.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "platform/Handle.h"
#include "support/TestSupport.h"
#include "tool/Application.h"
#include "tool/MainForm.h"

namespace {

using Lines = std::vector<std::string>;

// GetWindowRect gives screen coordinates; mapping the rect's two corners, as a pair of POINTs,
// from the screen (null source) into the parent's client area gives coordinates comparable with
// the form's layout numbers.
RECT ChildRect(HWND child) {
    RECT rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Width and height come from the mapped corners, so a control at 4,4 with right 396 and bottom 260
// passes as 4, 4, 392, 256.
void ExpectBounds(HWND child, int left, int top, int width, int height) {
    const RECT rect = ChildRect(child);
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
}

// Turns a wanted client size into a window size using the window's own style and extended style,
// with no menu. It then resizes without moving, so the form gets WM_SIZE and lays out its controls
// again.
void SetClientSize(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads at most 255 characters; a zero or negative length from GetWindowTextA gives an empty
// string.
std::string WindowText(HWND window) {
    char text[256];
    const int length = ::GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? length : 0);
}

// Only the first two of the four version numbers appear: {10, 20, 3, 4} gives "v10.20" and drops
// the 3 and 4.
TEST(MainFormCaptionTest, EndsInTheMajorAndMinorNumber) {
    EXPECT_EQ(MainFormCaption({1, 0, 0, 0}), "Преобразование в 7-значный формат v1.0");
    EXPECT_EQ(MainFormCaption({0, 0, 0, 0}), "Преобразование в 7-значный формат v0.0");
    EXPECT_EQ(MainFormCaption({2, 1, 0, 0}), "Преобразование в 7-значный формат v2.1");
    EXPECT_EQ(MainFormCaption({10, 20, 3, 4}), "Преобразование в 7-значный формат v10.20");
}

// Both the form and the click tests are built with version {1, 0, 0, 0}, which gives the "v1.0"
// caption checked here.
TEST(MainFormTest, TheWindowIsAsDesigned) {
    TMainForm form({1, 0, 0, 0}, "C:\\Renumo.exe");
    EXPECT_EQ(form.Caption(), "Преобразование в 7-значный формат v1.0");
    RECT window, client;
    ::GetWindowRect(form.Handle(), &window);
    ::GetClientRect(form.Handle(), &client);
    // The layout numbers below follow from a 400 by 300 client area.
    EXPECT_EQ(window.left, 491);
    EXPECT_EQ(window.top, 321);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    EXPECT_TRUE(::GetWindowLongPtrA(form.Handle(), GWL_STYLE) & WS_THICKFRAME);

    // 4-pixel margins: 400 - 2 * 4 = 392 wide, and 256 high leaves room for the button under the
    // memo.
    ExpectBounds(form.Memo.Handle(), 4, 4, 392, 256);
    const auto memoStyle = ::GetWindowLongPtrA(form.Memo.Handle(), GWL_STYLE);
    EXPECT_TRUE(memoStyle & ES_MULTILINE);
    EXPECT_TRUE(memoStyle & ES_READONLY);
    EXPECT_TRUE(memoStyle & WS_VSCROLL);
    EXPECT_FALSE(memoStyle & WS_HSCROLL);
    // On a multiline edit, ES_AUTOHSCROLL stops lines wrapping at the right edge.
    EXPECT_TRUE(memoStyle & ES_AUTOHSCROLL) << "no word wrap";
    EXPECT_TRUE(form.Memo.DoubleBuffered());
    EXPECT_EQ(form.Memo.Text(), "");

    // The button is centred: (400 - 112) / 2 = 144. Its top, 268, is 8 pixels under the memo's
    // bottom (4 + 256 = 260).
    ExpectBounds(form.RenameButton.Handle(), 144, 268, 112, 25);
    EXPECT_EQ(WindowText(form.RenameButton.Handle()), "Преобразовать");
    // BS_TYPEMASK keeps only the button-type bits, so other style bits don't affect the
    // comparison.
    EXPECT_EQ(::GetWindowLongPtrA(form.RenameButton.Handle(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_TRUE(form.RenameButton.Enabled());
    // The next sibling in Z order is the next control the dialog manager tabs to.
    EXPECT_EQ(::GetWindow(form.Memo.Handle(), GW_HWNDNEXT), form.RenameButton.Handle()) << "tab order";

    // WM_GETFONT returns null for a control that uses the system font, so the ASSERT guards the
    // GetObjectA read below.
    for (HWND control : {form.Memo.Handle(), form.RenameButton.Handle()}) {
        auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTA description{};
        ::GetObjectA(font, sizeof description, &description);
        EXPECT_STREQ(description.lfFaceName, "Tahoma");
        // A negative lfHeight is a character height, so -11 means 11-unit characters, not an
        // 11-unit cell.
        EXPECT_EQ(description.lfHeight, -11);
    }
}

// At 600 by 400 the memo is 600 - 8 = 592 wide and 400 - 44 = 356 high, and the button sits at
// (600 - 112) / 2 = 244 and 400 - 32 = 368. At 300 by 200 the same rules give 292 by 156, with the
// button at 94 and 168.
TEST(MainFormTest, TheMemoFollowsEveryEdgeAndTheButtonStaysCentredAtTheBottom) {
    TMainForm form({1, 0, 0, 0}, "C:\\Renumo.exe");
    SetClientSize(form.Handle(), 600, 400);
    ExpectBounds(form.Memo.Handle(), 4, 4, 592, 356);
    ExpectBounds(form.RenameButton.Handle(), 244, 368, 112, 25);
    SetClientSize(form.Handle(), 300, 200);
    ExpectBounds(form.Memo.Handle(), 4, 4, 292, 156);
    ExpectBounds(form.RenameButton.Handle(), 94, 168, 112, 25);
}

// A minimised window gets WM_SIZE with zero width and height. The controls must keep their last
// layout, both for this message sent by hand and through a real minimise and restore.
TEST(MainFormTest, AMinimisedWindowKeepsTheLayoutOfItsControls) {
    TMainForm form({1, 0, 0, 0}, "C:\\Renumo.exe");
    SetClientSize(form.Handle(), 600, 400);
    // What a minimised window is told: no client area at all.
    ::SendMessageA(form.Handle(), WM_SIZE, SIZE_MINIMIZED, 0);
    ExpectBounds(form.Memo.Handle(), 4, 4, 592, 356);
    ExpectBounds(form.RenameButton.Handle(), 244, 368, 112, 25);

    ::ShowWindow(form.Handle(), SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(form.Handle()));
    ExpectBounds(form.Memo.Handle(), 4, 4, 592, 356);
    ExpectBounds(form.RenameButton.Handle(), 244, 368, 112, 25);
    ::ShowWindow(form.Handle(), SW_RESTORE);
    ExpectBounds(form.Memo.Handle(), 4, 4, 592, 356);
    ExpectBounds(form.RenameButton.Handle(), 244, 368, 112, 25);
}

// Each appended line is 99 characters plus CRLF, so 1000 lines make 1000 * 101 = 101000
// characters, well past an edit control's default text limit.
TEST(MainFormTest, TheMemoTakesMoreThanAnEditsDefaultLimit) {
    TMainForm form({1, 0, 0, 0}, "C:\\Renumo.exe");
    const std::string line(99, 'x');
    for (int i = 0; i < 1000; ++i) form.Memo.Lines().Append(line);
    EXPECT_EQ(form.Memo.Text().size(), 1000u * 101u);
}

// A message the window thread takes from its queue after the ones a worker posted before it.
constexpr UINT kMarkerMessage = WM_APP + 20;

// What the window thread sees of the form as the worker's lines arrive.
struct MemoWatch {
    // The form the hooks watch; while it is null, both hooks record nothing.
    TMainForm* form = nullptr;
    // Counts each WM_SETTEXT sent to the memo, which these tests take as one clearing of the memo.
    int clears = 0;
    // Counts the WM_CLOSE messages the window thread takes from its queue for the form.
    int closes = 0;
    int closesWhileConverting = 0;
    int clicksWhileConverting = 0;        // the button's WM_COMMAND taken by the form
    int defaultButtonQueriesWhileConverting = 0;  // how Enter looks for the default button
    bool destroyed = false;
    bool destroyedWhileConverting = false;
    std::string memoWhenDestroyed;
    // The event WatchQueue signals when it takes kMarkerMessage.
    HANDLE markerTaken = nullptr;
    // For each WM_APP + 1 sent to the memo, the memo's text just before that message is handled.
    std::vector<std::string> textBeforeEachLine;
    std::vector<bool> buttonEnabledAtEachLine;
    // Whether that message came from another thread's SendMessage, according to InSendMessageEx.
    std::vector<bool> sentByAnotherThread;
};

// Hook procedures take no context pointer, so they reach the fixture's watch through this global.
// It is null outside a fixture's lifetime.
MemoWatch* g_watch = nullptr;

// Matches the notification a click on the form's button gives its parent: the button's id in the
// low word and BN_CLICKED in the high word.
bool IsButtonClick(const MemoWatch& watch, UINT message, WPARAM wParam) {
    return message == WM_COMMAND && LOWORD(wParam) == watch.form->RenameButton.Id() && HIWORD(wParam) == BN_CLICKED;
}

// A WH_CALLWNDPROC hook: runs on this thread for each message sent to one of its windows, before
// the window procedure. The memo and button states it records are therefore those before the
// message takes effect.
LRESULT CALLBACK WatchMemo(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    MemoWatch* watch = g_watch;
    if (code == HC_ACTION && watch != nullptr && watch->form != nullptr) {
        if (call->hwnd == watch->form->Memo.Handle() && call->message == WM_SETTEXT) ++watch->clears;
        if (call->hwnd == watch->form->Memo.Handle() && call->message == WM_APP + 1) {
            watch->textBeforeEachLine.push_back(watch->form->Memo.Text());
            watch->buttonEnabledAtEachLine.push_back(watch->form->RenameButton.Enabled());
            // ISMEX_SEND is set when the message was sent by another thread and the window thread
            // is handling it during that thread's SendMessage.
            watch->sentByAnotherThread.push_back((::InSendMessageEx(nullptr) & ISMEX_SEND) != 0);
        }
        // Clicks and Enter are counted only while the form reports a conversion in progress. Those
        // before or after a run do not count.
        if (call->hwnd == watch->form->Handle() && watch->form->Converting()) {
            if (IsButtonClick(*watch, call->message, call->wParam)) ++watch->clicksWhileConverting;
            if (call->message == DM_GETDEFID) ++watch->defaultButtonQueriesWhileConverting;
        }
        // WM_DESTROY reaches the form before its children are destroyed, so the memo can still be
        // read here.
        if (call->hwnd == watch->form->Handle() && call->message == WM_DESTROY) {
            watch->destroyed = true;
            watch->destroyedWhileConverting = watch->form->Converting();
            watch->memoWhenDestroyed = watch->form->Memo.Text();
        }
    }
    // The hook handle argument of CallNextHookEx is ignored, so null is passed.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Posted messages as the window thread takes them from its queue.
LRESULT CALLBACK WatchQueue(int code, WPARAM wParam, LPARAM lParam) {
    // A WH_GETMESSAGE hook sees posted messages as GetMessage or PeekMessage return them. Checking
    // PM_REMOVE skips peeks that leave a message in the queue, so each message is counted once.
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    MemoWatch* watch = g_watch;
    if (code == HC_ACTION && wParam == PM_REMOVE && watch != nullptr && watch->form != nullptr &&
        message->hwnd == watch->form->Handle()) {
        if (message->message == WM_CLOSE) {
            ++watch->closes;
            if (watch->form->Converting()) ++watch->closesWhileConverting;
        }
        // A posted click reaches the form through the queue rather than as a sent message, so it
        // is counted here and not in WatchMemo.
        if (IsButtonClick(*watch, message->message, message->wParam) && watch->form->Converting()) {
            ++watch->clicksWhileConverting;
        }
        // Messages posted to one window are taken in the order posted. By the time the marker is
        // taken, every message posted before it has been taken and dispatched.
        if (message->message == kMarkerMessage && watch->markerTaken != nullptr) ::SetEvent(watch->markerTaken);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The tool's form whose conversion runs a test's step on the worker first, then the real one.
class ScriptedForm : public TMainForm {
public:
    using TMainForm::TMainForm;

    std::function<void(TStrings& log)> firstStep;  // before the first conversion only
    // Atomic because it is incremented on the worker and read by the test thread.
    std::atomic<int> conversions{0};

protected:
    // Every call is counted, but the test's step runs only on the first. A test can therefore
    // check from conversions that no second run started.
    void ConvertDataFolder(const std::string& dataFolder, TStrings& log) override {
        if (++conversions == 1 && firstStep) firstStep(log);
        TMainForm::ConvertDataFolder(dataFolder, log);
    }
};

// The application's loop over the form, ended after `limitMs` should the form not end it.
bool RunUntilTheFormCloses(TForm& form, DWORD limitMs) {
    // Static because the timer callback is a capture-free lambda used as a TIMERPROC and cannot
    // capture a local. It is reset on each call.
    static bool timedOut;
    timedOut = false;
    // A timer with no window runs its callback when the loop dispatches its WM_TIMER.
    // PostQuitMessage then ends the loop, so a form that never closes fails the test after limitMs
    // instead of hanging it.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, limitMs, [](HWND, UINT, UINT_PTR, DWORD) {
        timedOut = true;
        ::PostQuitMessage(0);
    });
    Application::Run(form);
    ::KillTimer(nullptr, timer);
    return !timedOut;
}

class MainFormClickTest : public ::testing::Test {
protected:
    // Both hooks are bound to the test thread, where the forms' windows are created. The event is
    // auto-reset, so each successful wait uses up one signal. g_watch is set last, once everything
    // the hooks touch exists.
    void SetUp() override {
        hook_ = ::SetWindowsHookExA(WH_CALLWNDPROC, WatchMemo, nullptr, ::GetCurrentThreadId());
        queueHook_ = ::SetWindowsHookExA(WH_GETMESSAGE, WatchQueue, nullptr, ::GetCurrentThreadId());
        ASSERT_NE(hook_, nullptr);
        ASSERT_NE(queueHook_, nullptr);
        markerTaken_.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
        ASSERT_TRUE(markerTaken_);
        g_watch = &watch_;
    }
    // g_watch is cleared before unhooking, so a hook call that comes in between finds no watch.
    void TearDown() override {
        g_watch = nullptr;
        ::UnhookWindowsHookEx(hook_);
        ::UnhookWindowsHookEx(queueHook_);
    }

    // The executable path lies inside the fresh temporary folder, so the form's Data folder beside
    // it is the one each test lays out.
    std::string ExeName() const { return root_ / "Renumo.exe"; }
    // With the default empty relative path this is the Data folder followed by a backslash.
    std::string DataPath(const std::string& relative = "") const { return root_ / "Data" + "\\" + relative; }

    // BM_CLICK is sent, not posted, so the click is handled before this returns. The tests read
    // the memo straight after.
    void Click(TMainForm& form) {
        Watch(form);
        ::SendMessageA(form.RenameButton.Handle(), BM_CLICK, 0, 0);
    }

    // Starts a fresh watch for this form, dropping counts left from an earlier click.
    void Watch(TMainForm& form) {
        watch_ = MemoWatch{};
        watch_.form = &form;
        watch_.markerTaken = markerTaken_.get();
    }

    // From any thread: true once the window thread has taken (and so handled) every message posted
    // to the form before this call.
    bool WaitUntilTheFormHasTakenItsMessages(TMainForm& form) {
        ::PostMessageA(form.Handle(), kMarkerMessage, 0, 0);
        // Gives up after 20 seconds, for example when the window thread is not taking messages.
        return ::WaitForSingleObject(markerTaken_.get(), 20000) == WAIT_OBJECT_0;
    }

    testing_support::TempFolder root_;
    platform::KernelHandle markerTaken_;
    MemoWatch watch_;
    HHOOK hook_ = nullptr;
    HHOOK queueHook_ = nullptr;
};

// Lays out Data\12345\12345-010203.bin. The folder name is padded to seven digits, and in the file
// name the number is padded and the three two-digit groups are reversed.
TEST_F(MainFormClickTest, TheButtonConvertsTheDataFolderBesideTheExecutableLineByLine) {
    ::CreateDirectoryA(DataPath().c_str(), nullptr);
    ::CreateDirectoryA(DataPath("12345").c_str(), nullptr);
    testing_support::WriteFileBytes(DataPath("12345\\12345-010203.bin"), "day");
    TMainForm form({1, 0, 0, 0}, ExeName());
    // A line already in the memo must be gone after the click, since the conversion clears the
    // memo first.
    form.Memo.Lines().Append("left from before");

    Click(form);
    // Stops the hooks reading the form before it goes out of scope at the end of the test.
    watch_.form = nullptr;
    const Lines shown{"Переименование папок…",
                      "[12345] -> [0012345]",
                      "Переименована 1 папка",
                      "",
                      "Переименование файлов в папках…",
                      "0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin",
                      "Переименован 1 файл",
                      "",
                      "Переименование файлов в Data-папке…",
                      "Нет файлов для преобразования"};
    EXPECT_EQ(testing_support::SplitCrLfLines(form.Memo.Text()), shown);
    EXPECT_EQ(testing_support::ReadFileBytes(DataPath("0012345\\0012345-030201.bin")), "day");
    EXPECT_TRUE(form.RenameButton.Enabled());

    // Every line came from the worker, while the button was disabled, after the lines before it
    // were in the memo.
    EXPECT_EQ(watch_.clears, 1);
    // The ten shown lines arrive in eight messages: each blank line comes as a leading CRLF on the
    // heading after it.
    ASSERT_EQ(watch_.textBeforeEachLine.size(), 8u);
    std::string expectedText;
    const Lines added{"Переименование папок…",
                      "[12345] -> [0012345]",
                      "Переименована 1 папка",
                      "\r\nПереименование файлов в папках…",
                      "0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin",
                      "Переименован 1 файл",
                      "\r\nПереименование файлов в Data-папке…",
                      "Нет файлов для преобразования"};
    // Before message i the memo holds messages 0 to i - 1, each ended by CRLF. For example, the
    // fourth message finds the first three lines and adds "\r\nПереименование файлов в
    // папках…\r\n".
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(watch_.textBeforeEachLine[i], expectedText) << i;
        EXPECT_FALSE(watch_.buttonEnabledAtEachLine[i]) << i;
        EXPECT_TRUE(watch_.sentByAnotherThread[i]) << i;
        expectedText += added[i] + "\r\n";
    }
}

const Lines kConvertedFolderLines{"Переименование папок…",
                                  "[12345] -> [0012345]",
                                  "Переименована 1 папка",
                                  "",
                                  "Переименование файлов в папках…",
                                  "0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin",
                                  "Переименован 1 файл",
                                  "",
                                  "Переименование файлов в Data-папке…",
                                  "Нет файлов для преобразования"};

// The worker's first step posts a click and an Enter press, then waits until the window thread has
// taken them. The form must therefore keep taking messages during the conversion. Neither message
// may start a second run.
TEST_F(MainFormClickTest, NeitherAClickNorEnterDuringAConversionStartsAnother) {
    ::CreateDirectoryA(DataPath().c_str(), nullptr);
    ::CreateDirectoryA(DataPath("12345").c_str(), nullptr);
    testing_support::WriteFileBytes(DataPath("12345\\12345-010203.bin"), "day");
    // Declared before Watch so the hooks see the scripted form from the start of the loop.
    ScriptedForm form({1, 0, 0, 0}, ExeName());
    Watch(form);
    bool taken = false;
    form.firstStep = [&](TStrings&) {
        // A click and Enter, as the window gets them while the worker goes on.
        ::PostMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(form.RenameButton.Id(), BN_CLICKED),
                       reinterpret_cast<LPARAM>(form.RenameButton.Handle()));
        ::PostMessageA(form.Handle(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
        ::PostMessageA(form.Handle(), WM_KEYUP, VK_RETURN, 0xC01C0001);
        // Runs on the worker. It returns true only if the window thread took the posted click and
        // key messages while this conversion was still running.
        taken = WaitUntilTheFormHasTakenItsMessages(form);
        // The loop ends once this conversion is over.
        ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
    };
    ::PostMessageA(form.RenameButton.Handle(), BM_CLICK, 0, 0);
    // The conversion starts from the posted BM_CLICK once the loop runs. The loop ends through the
    // WM_CLOSE posted by the step, or fails after 30 seconds.
    ASSERT_TRUE(RunUntilTheFormCloses(form, 30000));

    ASSERT_TRUE(taken);
    EXPECT_EQ(watch_.clicksWhileConverting, 1) << "the click reached the form during the conversion";
    // At least one, because the dialog manager may ask for the default button more than once for a
    // single key press.
    EXPECT_GE(watch_.defaultButtonQueriesWhileConverting, 1) << "Enter reached the form during the conversion";
    EXPECT_EQ(form.conversions, 1);
    EXPECT_EQ(watch_.clears, 1);
    // A second run would have cleared the memo and found nothing to convert.
    EXPECT_EQ(watch_.textBeforeEachLine.size(), 8u);
    // The memo is read from the WM_DESTROY snapshot, because the window is gone by the time the
    // loop returns.
    EXPECT_EQ(testing_support::SplitCrLfLines(watch_.memoWhenDestroyed), kConvertedFolderLines);
    EXPECT_EQ(testing_support::ReadFileBytes(DataPath("0012345\\0012345-030201.bin")), "day");
}

// WM_CLOSE is taken while the conversion runs. The window is destroyed only after it ends, with
// the full conversion log in the memo, and then the loop returns.
TEST_F(MainFormClickTest, ClosingDuringAConversionEndsTheLoopOnceTheConversionIsOver) {
    ::CreateDirectoryA(DataPath().c_str(), nullptr);
    ::CreateDirectoryA(DataPath("12345").c_str(), nullptr);
    testing_support::WriteFileBytes(DataPath("12345\\12345-010203.bin"), "day");
    ScriptedForm form({1, 0, 0, 0}, ExeName());
    Watch(form);
    bool taken = false;
    form.firstStep = [&](TStrings&) {
        ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
        taken = WaitUntilTheFormHasTakenItsMessages(form);
    };
    // Kept so IsWindow can check after the loop that this window was destroyed.
    const HWND window = form.Handle();
    ::PostMessageA(form.RenameButton.Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(RunUntilTheFormCloses(form, 30000)) << "the loop ends";

    ASSERT_TRUE(taken);
    EXPECT_EQ(watch_.closesWhileConverting, 1);
    EXPECT_TRUE(watch_.destroyed);
    EXPECT_FALSE(watch_.destroyedWhileConverting);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(testing_support::SplitCrLfLines(watch_.memoWhenDestroyed), kConvertedFolderLines);
    EXPECT_EQ(testing_support::ReadFileBytes(DataPath("0012345\\0012345-030201.bin")), "day");
}

// The worker's step writes one line and then throws. The exception text reaches the application
// handler, the written line stays, the conversion does not go on, and the button stays disabled.
// The Data file therefore keeps its name.
TEST_F(MainFormClickTest, AnExceptionOutOfTheWorkerIsShownAndTheButtonStaysDisabled) {
    ::CreateDirectoryA(DataPath().c_str(), nullptr);
    testing_support::WriteFileBytes(DataPath("12345-010203.bin"), "day");
    std::vector<std::string> shown;
    // The handler collects texts instead of showing them. It is reset right after the click so
    // later tests do not write into this vector.
    platform::SetApplicationExceptionHandler([&](const std::string& text) { shown.push_back(text); });
    ScriptedForm form({1, 0, 0, 0}, ExeName());
    // This line is cleared before the worker's line, so only "до сбоя" remains.
    form.Memo.Lines().Append("left from before");
    form.firstStep = [](TStrings& log) {
        log.Append("до сбоя");
        throw platform::Exception("сбой");
    };
    Click(form);
    platform::SetApplicationExceptionHandler(nullptr);

    EXPECT_EQ(shown, std::vector<std::string>{"сбой"});
    EXPECT_EQ(form.Memo.Text(), "до сбоя\r\n") << "the lines written so far stay";
    EXPECT_FALSE(form.RenameButton.Enabled());
    EXPECT_EQ(testing_support::ReadFileBytes(DataPath("12345-010203.bin")), "day");

    // For the rest of the run no click starts a conversion; the window still closes.
    ::PostMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(form.RenameButton.Id(), BN_CLICKED),
                   reinterpret_cast<LPARAM>(form.RenameButton.Handle()));
    ::SendMessageA(form.RenameButton.Handle(), BM_CLICK, 0, 0);
    ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
    const HWND window = form.Handle();
    // Pumps for up to 5 seconds until WM_CLOSE has destroyed the window. The counts after it show
    // that neither the posted nor the sent click began another conversion.
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return !::IsWindow(window); }, 5000));
    EXPECT_EQ(form.conversions, 1);
    EXPECT_EQ(watch_.clears, 1);
}

// The first press moves Data\12345-010203.bin to Data\0012345\0012345-030201.bin. The second press
// clears the memo and finds nothing left in any of the three steps.
TEST_F(MainFormClickTest, ASecondPressRunsAgainAndFindsNothing) {
    ::CreateDirectoryA(DataPath().c_str(), nullptr);
    testing_support::WriteFileBytes(DataPath("12345-010203.bin"), "day");
    TMainForm form({1, 0, 0, 0}, ExeName());
    Click(form);
    Click(form);
    EXPECT_EQ(testing_support::SplitCrLfLines(form.Memo.Text()),
              (Lines{"Переименование папок…", "Нет папок для преобразования", "", "Переименование файлов в папках…",
                     "Нет файлов для преобразования", "", "Переименование файлов в Data-папке…",
                     "Нет файлов для преобразования"}));
    EXPECT_EQ(testing_support::ReadFileBytes(DataPath("0012345\\0012345-030201.bin")), "day");
}

// With no Data entry, and then with a file named Data, the memo shows only that there is no Data
// folder. The button is enabled again afterwards.
TEST_F(MainFormClickTest, WithoutADataFolderTheMemoSaysSo) {
    TMainForm form({1, 0, 0, 0}, ExeName());
    Click(form);
    EXPECT_EQ(form.Memo.Text(), "Нет Data-папки\r\n");
    EXPECT_TRUE(form.RenameButton.Enabled());

    testing_support::WriteFileBytes(root_ / "Data", "a file, not a folder");
    Click(form);
    EXPECT_EQ(form.Memo.Text(), "Нет Data-папки\r\n");
}

// WM_CLOSE is posted before the click is sent, so the close is taken while the conversion is
// running. The window must outlive the conversion and close only afterwards.
TEST_F(MainFormClickTest, ClosingDuringAConversionLetsItFinishFirst) {
    ::CreateDirectoryA(DataPath().c_str(), nullptr);
    testing_support::WriteFileBytes(DataPath("12345-010203.bin"), "day");
    TMainForm form({1, 0, 0, 0}, ExeName());
    // Only the form is set; the watch from the fixture already starts with zero counts.
    watch_.form = &form;
    ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
    ::SendMessageA(form.RenameButton.Handle(), BM_CLICK, 0, 0);

    EXPECT_EQ(watch_.closesWhileConverting, 1);
    ASSERT_TRUE(::IsWindow(form.Handle())) << "the window stays until the conversion has ended";
    EXPECT_EQ(testing_support::SplitCrLfLines(form.Memo.Text()).size(), 9u);
    EXPECT_EQ(testing_support::ReadFileBytes(DataPath("0012345\\0012345-030201.bin")), "day");

    HWND window = form.Handle();
    // Pumps for up to 2 seconds until the window has been destroyed after the conversion.
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return !::IsWindow(window); }, 2000))
        << "the window closes once the conversion has ended";
    watch_.form = nullptr;
}

// A form whose handler fails on one message.
class FailingForm : public TForm {
public:
    // Creates the window in the constructor so the test can send it messages at once.
    FailingForm() { CreateFormWindow("failing", 0, 0, 100, 100); }
    int afterMessages = 0;

protected:
    // Throws for WM_APP + 5 only. Every other message gets the form's default handling.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 5) throw platform::Exception("не вышло");
        return DefaultHandling(message, wParam, lParam);
    }
    void AfterMessage() override { ++afterMessages; }
};

// An exception thrown by a message handler goes to the application's exception handler.
// AfterMessage still runs for that message, and the window survives.
TEST(FormTest, AnExceptionOutOfAHandlerGoesToTheApplicationsHandler) {
    std::vector<std::string> shown;
    platform::SetApplicationExceptionHandler([&](const std::string& text) { shown.push_back(text); });
    FailingForm form;
    const int before = form.afterMessages;
    ::SendMessageA(form.Handle(), WM_APP + 5, 0, 0);
    platform::SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"не вышло"});
    EXPECT_EQ(form.afterMessages, before + 1);
    EXPECT_TRUE(::IsWindow(form.Handle()));
}

}  // namespace
