/*
 * Formats the two list reports as pieces of text, each handed to the caller's write function.
 * Serial lines are zero-padded to seven digits, and server lines carry address and port. Whether a
 * failed write ends a report depends on where it happens, checked through each write's return.
 */
#include "service/ListReports.h"

#include <cstdio>

#include "service/ListTexts.h"

namespace {

std::string SerialLine(const char* format, std::uint32_t serial) {
    char line[32];
    // Example: serial 12345 gives "0012345"; 32 bytes hold any 32-bit serial together with the tab
    // and line end.
    std::snprintf(line, sizeof line, format, static_cast<unsigned>(serial));
    return line;
}

std::string ServerLine(const TServerEntry& server) {
    // The buffer has room for the address, the whole format text and 16 more, which is more than
    // the port's up to five digits need.
    std::string line(server.Address.size() + sizeof ListTexts::kServerLine + 16, '\0');
    const int length = std::snprintf(&line[0], line.size(), ListTexts::kServerLine, server.Address.c_str(),
                                     static_cast<int>(server.Port));
    // An encoding failure gives a negative length and leaves an empty line.
    line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return line;
}

// Writes every device; false as soon as one write failed.
bool WriteDevices(const ReportWrite& write, const TGSMList& devices) {
    for (const auto& device : devices) {
        if (!write(SerialLine(ListTexts::kDeviceLine, device->Serial))) return false;
    }
    return true;
}

}  // namespace

void WriteDevicesReport(const ReportWrite& write, const TGSMList& commonList, const TServerList& servers) {
    if (commonList.empty()) {
        write(ListTexts::kCommonListEmpty);
    } else {
        write(ListTexts::kCommonList);
        WriteDevices(write, commonList);
    }
    for (const auto& server : servers) {
        if (!write(ServerLine(*server))) return;
        if (server->Devices.empty()) {
            if (!write(ListTexts::kServerListEmpty)) return;
        } else {
            WriteDevices(write, server->Devices);
        }
    }
}

void WriteDispPasswordsReport(const ReportWrite& write, const TDispPassList& overrides) {
    char count[32];
    std::snprintf(count, sizeof count, ListTexts::kOverrideCount, static_cast<int>(overrides.size()));
    write(count);
    for (const auto& entry : overrides) {
        if (!write(SerialLine(ListTexts::kOverrideLine, entry->Serial))) return;
    }
}
