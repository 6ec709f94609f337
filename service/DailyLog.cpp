#include <mutex>

#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "platform/RegionalSettings.h"
#include "service/Harvelo.h"
#include "service/LogClock.h"
#include "service/LogFormat.h"

namespace {

void WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

SYSTEMTIME SystemLocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return now;
}

LogClockFunction LogClock = &SystemLocalTime;

// Opened and closed for every line; others may read the file meanwhile, but not write it.
void THarvelo::WriteLogLine(const std::string& text) {
    if (!LogEnabled.load()) return;
    std::lock_guard<platform::TLock> guard(LogLock);

    const std::string folder = ServiceFolder + "\\Logs\\";
    platform::ForceDirectories(folder);

    // One reading for the file and the stamp, so a line at midnight never carries the next
    // day's stamp in the file of the day before.
    const SYSTEMTIME now = LogClock();
    const std::string fileName = folder + LogFileName(now);
    platform::KernelHandle file(::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    LARGE_INTEGER end;
    if (!::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) return;

    WriteAll(file.get(), LogStamp(now, platform::TimeSeparator()));
    WriteAll(file.get(), text);
    WriteAll(file.get(), "\r\n");
}
