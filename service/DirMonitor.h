#pragma once

#include <functional>
#include <memory>

#include "platform/DateTime.h"
#include "platform/Handle.h"
#include "platform/Thread.h"

// Waits on the three change notifications of the service object (DBF folder, passwords folder,
// service folder) and hands what changed to the main thread.
class TDirMonitor : public platform::TThread {
public:
    TDirMonitor();

    HANDLE StopEvent() const noexcept { return stopEvent_.get(); }

    // The settings file's last-write time (UTC) as last seen; 0 when there is none to compare with.
    platform::TDateTime IniFileTime = 0;

protected:
    void Execute() override;

private:
    void DispatchChange(DWORD index);
    // Runs the step on the main thread; false when it failed there.
    bool SynchronizeStep(const std::function<void()>& step);
    void DbfFolderChanged();
    void PasswordsFolderChanged();
    void IniFileChanged();
    platform::TDateTime GetIniFileTime();

    platform::KernelHandle stopEvent_;
};

// The one monitor of the run; null until StartMonitoring and again after StopMonitoring.
extern std::unique_ptr<TDirMonitor> DirMonitorThread;
