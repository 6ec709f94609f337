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

// The exchange sort by serial, then every item whose serial equals the one kept before it is
// dropped: the first of each run stays.
void SortAndRemoveRepeatedSerials(TDevFilesRequestList& requests);
