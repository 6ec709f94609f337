#pragma once

#include <functional>
#include <string>

#include "service/DeviceRecords.h"

// Writes one piece of a report; false when the write failed.
using ReportWrite = std::function<bool(const std::string& bytes)>;

// Devices.txt: the common list, then every server with its devices. A failed write of a common
// device skips the rest of the common list, one of a server's devices the rest of that server;
// a failed server line or "Cписок сервера пуст" ends the report; the heading is passed over.
void WriteDevicesReport(const ReportWrite& write, const TGSMList& commonList, const TServerList& servers);

// DispPasswords.txt: the count, then the serials; no password text. A failed count line is
// passed over, a failed serial line ends the report.
void WriteDispPasswordsReport(const ReportWrite& write, const TDispPassList& overrides);
