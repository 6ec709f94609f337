#include "service/DeviceRecords.h"

#include <utility>

void TServerEntry::SortDevices() {
    for (std::size_t i = 0; i + 1 < Devices.size(); ++i) {
        for (std::size_t j = i + 1; j < Devices.size(); ++j) {
            if (Devices[i]->Serial > Devices[j]->Serial) std::swap(Devices[i], Devices[j]);
        }
    }
}

const TDispPassEntry* FindDispPassEntry(std::uint32_t serial, const TDispPassList& list, bool sorted) {
    for (const auto& entry : list) {
        if (sorted && entry->Serial >= serial) return entry->Serial == serial ? entry.get() : nullptr;
        if (!sorted && entry->Serial == serial) return entry.get();
    }
    return nullptr;
}
