#include "tool/ToolStart.h"

#include "common/ExeVersion.h"
#include "platform/ApplicationErrors.h"
#include "platform/Exception.h"
#include "tool/Application.h"
#include "tool/MainForm.h"

namespace {

// Set once, before the window exists.
ExeVersionNumbers ExeVersion{};

}  // namespace

int RunRenumo(const std::function<void()>& beforeVersionRead) {
    // Exceptions out of a message handler are shown, and the program goes on.
    platform::SetApplicationExceptionHandler(Application::ShowException);
    try {
        // A failure before the title is set is shown under the executable's name, as the class
        // library's application does.
        Application::SetTitle(Application::DefaultTitle(Application::ExeName()));
        if (beforeVersionRead) beforeVersionRead();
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
