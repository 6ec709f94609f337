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

        // The configuration can grow between sizing the buffer and reading it: size it again.
        std::unique_ptr<unsigned char[]> buffer;
        DWORD size = 0;
        while (service) {
            auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
            DWORD needed = 0;
            if (ScmCalls.QueryConfig(service.get(), config, size, &needed)) {
                error = ERROR_SUCCESS;
                if (config != nullptr && config->lpBinaryPathName != nullptr) {
                    ReadExeVersion(UnquotedPath(config->lpBinaryPathName), ExeVersion);
                    folder = FolderOfRegisteredPath(config->lpBinaryPathName);
                }
                break;
            }
            error = ::GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER || needed <= size) break;
            buffer.reset(new (std::nothrow) unsigned char[needed]);
            if (!buffer) {
                error = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
            size = needed;
        }
    }
    // A registered path without a folder is as good as none.
    ServiceFolderError = !folder.empty() ? ERROR_SUCCESS : error != ERROR_SUCCESS ? error : ERROR_BAD_PATHNAME;
    return folder;
}
