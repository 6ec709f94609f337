#include <memory>
#include <new>

#include "platform/Handle.h"
#include "service/Harvelo.h"
#include "service/ServiceFolderPath.h"

std::string THarvelo::GetServiceFolder() {
    std::string folder;
    platform::ServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    SC_LOCK databaseLock = manager ? ::LockServiceDatabase(manager.get()) : nullptr;
    platform::ServiceHandle service;
    if (manager) service.reset(::OpenServiceA(manager.get(), Name().c_str(), SERVICE_QUERY_CONFIG));

    DWORD needed = 0;
    if (service) ::QueryServiceConfigA(service.get(), nullptr, 0, &needed);
    std::unique_ptr<unsigned char[]> buffer(needed != 0 ? new (std::nothrow) unsigned char[needed] : nullptr);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
    if (config != nullptr && ::QueryServiceConfigA(service.get(), config, needed, &needed) &&
        config->lpBinaryPathName != nullptr) {
        ReadExeVersion(UnquotedPath(config->lpBinaryPathName), ExeVersion);
        folder = FolderOfRegisteredPath(config->lpBinaryPathName);
    }

    service.reset();
    if (databaseLock != nullptr) ::UnlockServiceDatabase(databaseLock);
    return folder;
}
