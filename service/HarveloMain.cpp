/*
 * Entry point: builds the service application, creates the service object through Harvelo and runs
 * it, showing the text of any escaping exception; it returns 0 either way.
 */
#include <windows.h>

#include "platform/Exception.h"
#include "platform/MessageDisplay.h"
#include "platform/ServiceApplication.h"
#include "service/Harvelo.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        platform::TServiceApplication application;
        application.Initialize();
        application.CreateForm(Harvelo);
        application.Run();
    } catch (...) {
        platform::ShowErrorMessage(platform::CurrentExceptionText());
    }
    return 0;
}
