/*
 * Tests how the tool starts. Application::DefaultTitle derives a title from an executable path.
 * When the start step passed to RunRenumo throws, RunRenumo shows the error in a message box,
 * returns 0 and creates no form window. While the test thread waits in the modal box, a helper
 * thread finds the process's visible dialog, reads its caption and static text, and closes it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "tool/Application.h"
#include "tool/ToolStart.h"

namespace {

struct TitleCase {
    const char* exeName;
    const char* title;
};

class DefaultTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DefaultTitleTest, IsTheFileNameWithoutItsExtension) {
    EXPECT_EQ(Application::DefaultTitle(GetParam().exeName), GetParam().title);
}

// Only the folder, any drive prefix and the last extension are dropped: a dot in a folder name is
// ignored, "Renumo.1.exe" keeps "Renumo.1", and a name without an extension stays whole.
INSTANTIATE_TEST_SUITE_P(Names, DefaultTitleTest,
                         ::testing::Values(TitleCase{"C:\\Tools\\Renumo.exe", "Renumo"},
                                           TitleCase{"C:\\PROGRA~1\\RENUMO.EXE", "RENUMO"},
                                           TitleCase{"C:\\Tools.v2\\Renumo", "Renumo"},
                                           TitleCase{"C:\\Tools\\Renumo.1.exe", "Renumo.1"},
                                           TitleCase{"C:Renumo.exe", "Renumo"}, TitleCase{"Renumo.exe", "Renumo"}));

// A message box of this process as another thread sees it.
struct MessageBoxSeen {
    bool found = false;
    std::string caption;
    std::string text;
};

// Adds the text of each non-empty Static child, which is where a message box shows its text.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM seen) {
    char className[32] = {};
    ::GetClassNameA(child, className, sizeof className);
    char text[512] = {};
    if (lstrcmpiA(className, "Static") == 0 && ::GetWindowTextA(child, text, sizeof text) > 0) {
        reinterpret_cast<MessageBoxSeen*>(seen)->text += text;
    }
    return TRUE;
}

// "#32770" is the dialog class a message box uses. Enumeration stops at the first visible one
// belonging to this process.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (process == ::GetCurrentProcessId() && std::string(className) == "#32770" && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Runs `show` on this thread; the message box it shows is read and closed by another.
template <typename Show>
MessageBoxSeen ReadAndCloseTheMessageBoxOf(Show show) {
    MessageBoxSeen seen;
    std::atomic<bool> done{false};
    // Polls every 10 milliseconds, up to 2000 times, so about 20 seconds. done stops the polling
    // once show has returned.
    std::thread reader([&] {
        for (int i = 0; i < 2000 && !done; ++i) {
            HWND box = nullptr;
            ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&box));
            if (box != nullptr) {
                char caption[256] = {};
                ::GetWindowTextA(box, caption, sizeof caption);
                seen.caption = caption;
                ::EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&seen));
                seen.found = true;
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(10);
        }
    });
    // Blocks in the message box's modal loop until the reader thread closes it.
    show();
    done = true;
    reader.join();
    return seen;
}

struct StartFailureCase {
    const char* name;
    void (*fail)();
    const char* text;
};

class StartFailureTest : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(StartFailureTest, IsShownUnderTheExecutablesNameAndEndsTheRun) {
    int result = -1;
    const MessageBoxSeen seen = ReadAndCloseTheMessageBoxOf([&] { result = RunRenumo(GetParam().fail); });
    platform::SetApplicationExceptionHandler(nullptr);
    ASSERT_TRUE(seen.found) << "no message box";
    // With no title set, the caption is the running executable's name without its extension.
    EXPECT_EQ(seen.caption, "tool_form_tests") << "this executable's name";
    EXPECT_EQ(seen.text, GetParam().text);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(::FindWindowA("RenumoForm", nullptr), nullptr) << "no window";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartFailureTest,
    ::testing::Values(StartFailureCase{"ClassLibrarysException", [] { throw platform::Exception("Нет памяти"); },
                                       "Нет памяти"},
                      StartFailureCase{"AnyOtherException", [] { throw 42; }, ""}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
