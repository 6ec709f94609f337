/*
 * Rebuilds the server and device lists from the DBF folder tree and rewrites the devices report. A
 * running client is stopped first and the lists are cleared. The folders are then walked
 * recursively: a folder named as a server becomes the target for everything below it, and
 * device-list files add serials to the current target or to CommonList. The server lists are
 * sorted before the report is written. While UpdatingServers is set under StateLock, neither a
 * second rebuild nor a poll starts.
 */
#include <mutex>

#include "platform/Handle.h"
#include "platform/MainThread.h"
#include "service/DbfTreeNames.h"
#include "service/DeviceListLine.h"
#include "service/FileByteSource.h"
#include "service/FolderEntries.h"
#include "service/Harvelo.h"
#include "service/ListReports.h"
#include "service/ListTexts.h"
#include "service/ReportFile.h"

namespace {

// Each ReadTextLine call stores at most 50 bytes, so a longer line is read as several lines. The
// buffer only needs to be limit + 1 bytes long.
constexpr std::size_t kLinePieceLimit = 50;
constexpr std::size_t kLineBufferSize = 1024;
constexpr DWORD kClientWaitSliceMs = 100;
// Serials from 10000 to 9999999 are kept, that is, those of 5 to 7 digits.
constexpr std::uint32_t kMinSerial = 10000;
constexpr std::uint32_t kMaxSerial = 9999999;

}  // namespace

void THarvelo::UpdateServerList() {
    std::string dbfFolder;
    bool clientRuns = false;
    {
        std::lock_guard<platform::TLock> guard(StateLock);
        // A rebuild that is already underway makes this call return at once.
        if (UpdatingServers) return;
        UpdatingServers = true;
        // The folder is copied under the lock, and the scan uses only that copy.
        dbfFolder = DBFFolder;
        if (ActiveClientThread != nullptr) {
            // Terminate only asks the client to stop; the loop below waits until it has ended.
            ActiveClientThread->Terminate();
            clientRuns = true;
        }
    }
    // Only the main thread can meet a client; dispatching its messages lets the client's
    // pending steps and its termination handler run, which signals the event.
    while (clientRuns && !Terminated()) {
        // The wait is done in 100 ms slices, so messages keep being dispatched and a service stop
        // is noticed.
        if (::WaitForSingleObject(ClientDoneEvent.get(), kClientWaitSliceMs) == WAIT_OBJECT_0) break;
        platform::MainThread::ProcessMessages();
    }
    // Given up on stop: the flag stays set, so neither a rebuild nor a poll starts any more.
    if (Terminated()) return;

    WriteLogLine(ListTexts::kUpdatingServers);
    // The lists are cleared before the scan, so entries from a previous rebuild do not remain.
    ClearServerLists();
    ScanDbfFolder(dbfFolder, "", nullptr, 0);
    // The record of listed serials is needed only during the scan.
    listedDevices_.Clear();
    // Only each server's device list is sorted at this step.
    for (const auto& server : Servers) server->SortDevices();
    RewriteReportFile(ServiceFolder + "\\" + ListTexts::kDevicesReport, [this](const ReportWrite& write) {
        WriteDevicesReport(WithStartProgress(write), CommonList, Servers);
    });
    WriteLogLine(ListTexts::kServersUpdated);

    std::lock_guard<platform::TLock> guard(StateLock);
    UpdatingServers = false;
}

void THarvelo::ClearServerLists() {
    listedDevices_.Clear();
    CommonList.clear();
    Servers.clear();
}

void THarvelo::ScanDbfFolder(const std::string& dbfFolder, const std::string& relativePath, TGSMList* target,
                             int depth) {
    // The depth bound stops the recursion below kMaxScanDepth levels of folders.
    if (depth >= kMaxScanDepth) return;
    ForEachFolderEntry(dbfFolder + "\\" + relativePath, [&](const platform::TSearchRec& entry) {
        ReportStartProgress();
        if (platform::IsFolder(entry)) {
            // A folder that is not named as a server inherits the current target. Subfolders of a
            // server folder therefore feed the same server, and at the top level a null target
            // means CommonList.
            TGSMList* folderTarget = target;
            std::string address;
            std::uint16_t port = 0;
            if (MatchServerFolderName(entry.Name, address, port)) {
                // Two folders with the same address and port merge into one server entry.
                TServerEntry* server = FindServerEntry(address, port);
                if (server == nullptr) {
                    Servers.push_back(std::make_unique<TServerEntry>(address, port));
                    server = Servers.back().get();
                }
                folderTarget = &server->Devices;
            }
            ScanDbfFolder(dbfFolder, relativePath + entry.Name + "\\", folderTarget, depth + 1);
        } else if (IsDeviceListFileName(entry.Name)) {
            ReadDeviceListFile(dbfFolder, relativePath, entry.Name, target != nullptr ? *target : CommonList);
        }
    });
}

void THarvelo::ReadDeviceListFile(const std::string& dbfFolder, const std::string& relativePath,
                                  const std::string& fileName, TGSMList& target) {
    const std::string path = dbfFolder + "\\" + relativePath + fileName;
    // Sharing reading only: a file that another program is writing is not read.
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    FileByteSource source(file.get());
    char buffer[kLineBufferSize];
    for (;;) {
        ReportStartProgress();
        std::size_t length = 0;
        const bool ended = ReadTextLine(source, buffer, kLinePieceLimit, length);
        std::uint32_t serial = 0;
        std::string password;
        // The text ends at its first zero byte; the first line for a serial wins.
        if (length > 0 && MatchDeviceListLine(buffer, serial, password) && serial >= kMinSerial &&
            serial <= kMaxSerial && !listedDevices_.Holds(target, serial)) {
            target.push_back(std::make_unique<TGSMEntry>(serial, password));
            listedDevices_.Note(target, serial);
        }
        // A last line with no line end is still handled before the loop stops.
        if (ended) break;
    }
}

TServerEntry* THarvelo::FindServerEntry(const std::string& address, std::uint16_t port) {
    for (const auto& server : Servers) {
        if (server->Address == address && server->Port == port) return server.get();
    }
    return nullptr;
}
