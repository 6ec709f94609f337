/*
 * Sorts a server's devices by serial and looks password overrides up, by binary search when the
 * list is ascending or by a linear scan otherwise.
 */
#include "service/DeviceRecords.h"

#include <algorithm>

#include "service/SortBySerial.h"

void TServerEntry::SortDevices() {
    SortBySerial(Devices);
}

const TDispPassEntry* FindDispPassEntry(std::uint32_t serial, const TDispPassList& list, bool sorted) {
    if (sorted) {
        const auto found = std::lower_bound(
            list.begin(), list.end(), serial,
            [](const auto& entry, std::uint32_t sought) { return entry->Serial < sought; });
        // Example: with serials 5, 7, 7, 9, seeking 7 gives the first 7, while seeking 8 lands on
        // 9, which does not match, so the result is null.
        return found != list.end() && (*found)->Serial == serial ? found->get() : nullptr;
    }
    const auto found =
        std::find_if(list.begin(), list.end(), [serial](const auto& entry) { return entry->Serial == serial; });
    return found != list.end() ? found->get() : nullptr;
}
