#include <windows.h>

#include "common/ExeVersion.h"
#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "tool/Application.h"
#include "tool/MainForm.h"

namespace {

// Set once, before the window exists.
ExeVersionNumbers ExeVersion{};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Exceptions out of a message handler are shown, and the program goes on.
    platform::SetApplicationExceptionHandler(Application::ShowException);
    try {
        ReadExeVersion(Application::ExeName(), ExeVersion);
        Application::Initialize();
        Application::SetTitle("Renumo");
        TMainForm mainForm(ExeVersion, Application::ExeName());
        Application::Run(mainForm);
    } catch (...) {
        Application::ShowException(platform::CurrentExceptionText());
    }
    return 0;
}
