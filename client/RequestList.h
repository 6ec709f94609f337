#pragma once

#include <cstdint>
#include <string>

#include "client/DevFilesRequest.h"
#include "platform/DateTime.h"
#include "service/DeviceRecords.h"

// The request items of one exchange with a server: one per device of commonList, then of the
// server's devices, each scanned in dataFolder for the kind's extensions no older than the limit
// that validWeeks sets from now; sorted by serial with one item per serial.
TDevFilesRequestList BuildRequestList(const TGSMList& commonList, const TGSMList& serverDevices,
                                      std::uint16_t requestKind, std::int32_t validWeeks,
                                      const std::string& dataFolder, const TDispPassList& dispPasswords,
                                      platform::TDateTime now);

// As the exchange sort by serial (for each i, each later j: exchange when the serial at j is
// smaller) followed by dropping every item whose serial equals the one kept before it: one item
// per serial, ascending, the one that sort puts first of its run. In N log N.
void SortAndRemoveRepeatedSerials(TDevFilesRequestList& requests);
