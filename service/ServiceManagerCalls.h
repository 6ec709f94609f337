#pragma once

#include <windows.h>

#include <functional>

// The service control manager's calls that read the service's configuration. The service makes
// the system's; a test puts in their place calls that refuse as Windows refuses an account
// without administrator rights, or that note the rights asked.
struct ServiceManagerCalls {
    std::function<SC_HANDLE(LPCSTR machine, LPCSTR database, DWORD access)> OpenManager = &::OpenSCManagerA;
    std::function<SC_HANDLE(SC_HANDLE manager, LPCSTR name, DWORD access)> OpenNamedService = &::OpenServiceA;
    std::function<BOOL(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD size, LPDWORD needed)> QueryConfig =
        &::QueryServiceConfigA;
};
