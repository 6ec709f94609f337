#include <memory>
#include <new>

#include "platform/Handle.h"
#include "service/Harvelo.h"
#include "service/ServiceFolderPath.h"

std::string THarvelo::GetServiceFolder() {
    std::string folder;
    DWORD error = ERROR_SUCCESS;
    {
        // Connect and query the configuration only: what an account without administrator rights
        // is granted too. A database lock or full access would be refused to it.
        platform::ServiceHandle manager(ScmCalls.OpenManager(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) error = ::GetLastError();
        platform::ServiceHandle service;
        if (manager) {
            service.reset(ScmCalls.OpenNamedService(manager.get(), Name().c_str(), SERVICE_QUERY_CONFIG));
            if (!service) error = ::GetLastError();
        }

        DWORD needed = 0;
        if (service && !ScmCalls.QueryConfig(service.get(), nullptr, 0, &needed) &&
            ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            error = ::GetLastError();
            needed = 0;
        }
        std::unique_ptr<unsigned char[]> buffer(needed != 0 ? new (std::nothrow) unsigned char[needed] : nullptr);
        if (needed != 0 && !buffer) error = ERROR_NOT_ENOUGH_MEMORY;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
        if (config != nullptr) {
            if (!ScmCalls.QueryConfig(service.get(), config, needed, &needed)) {
                error = ::GetLastError();
            } else if (config->lpBinaryPathName != nullptr) {
                ReadExeVersion(UnquotedPath(config->lpBinaryPathName), ExeVersion);
                folder = FolderOfRegisteredPath(config->lpBinaryPathName);
            }
        }
    }
    // A registered path without a folder is as good as none.
    ServiceFolderError = !folder.empty() ? ERROR_SUCCESS : error != ERROR_SUCCESS ? error : ERROR_BAD_PATHNAME;
    return folder;
}
