#include "service/DirMonitor.h"

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "service/Harvelo.h"

std::unique_ptr<TDirMonitor> DirMonitorThread;

namespace {

constexpr std::uint32_t kDbfFolderChanged = 1;
constexpr std::uint32_t kPasswordsFolderChanged = 4;

}  // namespace

TDirMonitor::TDirMonitor() : stopEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

void TDirMonitor::Execute() {
    IniFileTime = GetIniFileTime();
    while (!Terminated()) {
        HANDLE objects[4] = {Harvelo->ChangeHandles[0].get(), Harvelo->ChangeHandles[1].get(),
                             Harvelo->ChangeHandles[2].get(), stopEvent_.get()};
        // A notification that could not be set up is null: the wait fails and the monitor ends.
        const DWORD woke = ::WaitForMultipleObjects(4, objects, FALSE, INFINITE);
        if (woke > WAIT_OBJECT_0 + 2) break;
        DispatchChange(woke - WAIT_OBJECT_0);
        ::FindNextChangeNotification(objects[woke - WAIT_OBJECT_0]);
    }
}

// A step that fails on the main thread (a reload that cannot write a missing key, a DirTimer
// that finds no timer) costs that one change, not the monitor: every later change is followed.
bool TDirMonitor::SynchronizeStep(const std::function<void()>& step) {
    try {
        Synchronize(step);
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

void TDirMonitor::DispatchChange(DWORD index) {
    switch (index) {
        case 0:
            SynchronizeStep([this] { DbfFolderChanged(); });
            break;
        case 1:
            SynchronizeStep([this] { PasswordsFolderChanged(); });
            break;
        case 2: {
            if (IniFileTime == 0) break;
            const platform::TDateTime time = GetIniFileTime();
            if (time > IniFileTime) {
                // A failed reload keeps the old time, so the next look at the file reads it again
                // (also when only its attributes changed, as when it is made writable).
                const platform::TDateTime stored = IniFileTime;
                IniFileTime = time;
                if (!SynchronizeStep([this] { IniFileChanged(); })) IniFileTime = stored;
            }
            break;
        }
        default:
            break;
    }
}

void TDirMonitor::DbfFolderChanged() {
    Harvelo->ChangeFlags |= kDbfFolderChanged;
    Harvelo->DirTimer.SetEnabled(true);
}

void TDirMonitor::PasswordsFolderChanged() {
    Harvelo->ChangeFlags |= kPasswordsFolderChanged;
    Harvelo->DirTimer.SetEnabled(true);
}

void TDirMonitor::IniFileChanged() {
    Harvelo->ReloadSettings();
}

platform::TDateTime TDirMonitor::GetIniFileTime() {
    const std::string path = Harvelo->IniFileName();
    platform::KernelHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    FILETIME lastWrite{};
    const bool gotTime = ::GetFileTime(file.get(), nullptr, nullptr, &lastWrite) != FALSE;
    file.reset();
    SYSTEMTIME utc{};
    platform::TDateTime time = 0;
    if (gotTime && ::FileTimeToSystemTime(&lastWrite, &utc)) {
        platform::TryEncodeDateTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond,
                                    utc.wMilliseconds, time);
    }
    return time;
}

// Service thread. The folders are watched from here to the end of the run, whatever a reload
// later sets.
void THarvelo::StartMonitoring() {
    if (DirMonitorThread) return;
    const std::string dbfFolder = DBFFolderCopy();
    const std::string passwordsFolder = PasswordsFolderCopy();
    if (!platform::DirectoryExists(dbfFolder)) platform::CreateDir(dbfFolder);
    if (!platform::DirectoryExists(passwordsFolder)) platform::CreateDir(passwordsFolder);

    constexpr DWORD kNamesAndAttributes =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES;
    ChangeHandles[0].reset(::FindFirstChangeNotificationA(dbfFolder.c_str(), TRUE, kNamesAndAttributes));
    ChangeHandles[1].reset(::FindFirstChangeNotificationA(passwordsFolder.c_str(), TRUE, kNamesAndAttributes));
    ChangeHandles[2].reset(
        ::FindFirstChangeNotificationA(ServiceFolder.c_str(), FALSE, FILE_NOTIFY_CHANGE_ATTRIBUTES));

    auto monitor = std::make_unique<TDirMonitor>();
    monitor->SetFreeOnTerminate(false);
    monitor->SetPriority(platform::TThreadPriority::tpIdle);
    DirMonitorThread = std::move(monitor);
    DirMonitorThread->Start();

    UpdateServerList();
    UpdateDispPasswords();
}

// Service thread. A step the monitor handed over before the stop still runs on the main thread.
void THarvelo::StopMonitoring() {
    if (!DirMonitorThread) return;
    DirMonitorThread->Terminate();
    ::SetEvent(DirMonitorThread->StopEvent());
    DirMonitorThread->WaitFor();
    DirMonitorThread.reset();
    for (auto& handle : ChangeHandles) handle.reset();
}

// Main thread: 500 ms after the first change of a burst.
void THarvelo::DirTimerTimer(platform::TTimer*) {
    DirTimer.SetEnabled(false);
    if (ChangeFlags & kDbfFolderChanged) {
        ChangeFlags &= ~kDbfFolderChanged;
        UpdateServerList();
    }
    // Tested afresh: the rebuild above may have let further steps of the monitor run.
    if (ChangeFlags & kPasswordsFolderChanged) {
        ChangeFlags &= ~kPasswordsFolderChanged;
        UpdateDispPasswords();
    }
}
