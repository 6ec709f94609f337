/*
 * Runs the program's message loop. Run records the main form, shows it, and pumps messages through
 * ProcessMessage until GetMessageA returns zero or an error, then clears the record again.
 * ProcessMessage gives the main form's dialog keys priority, so any other loop can handle messages
 * just as this one does.
 */
#include "tool/Application.h"

#include <commctrl.h>

#include "platform/FileSystem.h"
#include "platform/MessageDisplay.h"
#include "tool/Form.h"

namespace Application {

namespace {

TForm* g_mainForm = nullptr;

}  // namespace

void Initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
}

void SetTitle(const std::string& title) {
    platform::SetApplicationTitle(title);
}

std::string DefaultTitle(const std::string& exeName) {
    // A drive colon ends the folder part too: "C:Renumo.exe" gives "Renumo.exe", and the last dot
    // then cuts it to "Renumo".
    const std::size_t folderEnd = exeName.find_last_of("\\:");
    std::string name = folderEnd == std::string::npos ? exeName : exeName.substr(folderEnd + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string ExeName() {
    return platform::ModuleFileName();
}

void Run(TForm& mainForm) {
    g_mainForm = &mainForm;
    mainForm.Show();
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) ProcessMessage(message);
    g_mainForm = nullptr;
}

TForm* MainForm() {
    return g_mainForm;
}

void ProcessMessage(MSG& message) {
    if (g_mainForm != nullptr && g_mainForm->Handle() != nullptr &&
        ::IsDialogMessageA(g_mainForm->Handle(), &message)) {
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

void ShowException(const std::string& text) {
    platform::ShowErrorMessage(text);
}

}  // namespace Application
