#include "client/RequestList.h"

#include <utility>

#include "client/RequestDateLimit.h"

TDevFilesRequestList BuildRequestList(const TGSMList& commonList, const TGSMList& serverDevices,
                                      std::uint16_t requestKind, std::int32_t validWeeks,
                                      const std::string& dataFolder, const TDispPassList& dispPasswords,
                                      platform::TDateTime now) {
    const platform::TDateTime limit = RequestDateLimit(now, validWeeks);
    const TRequestKindExt& extensions = RequestKindExt(requestKind);
    TDevFilesRequestList requests;
    requests.reserve(commonList.size() + serverDevices.size());
    for (const TGSMList* devices : {&commonList, &serverDevices}) {
        for (const auto& device : *devices) {
            requests.push_back(
                std::make_unique<TDevFilesRequest>(*device, extensions, limit, dataFolder, dispPasswords));
        }
    }
    SortAndRemoveRepeatedSerials(requests);
    return requests;
}

void SortAndRemoveRepeatedSerials(TDevFilesRequestList& requests) {
    // This sort, not a stable one: which of two equal serials comes first is part of the rule.
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        for (std::size_t j = i + 1; j < requests.size(); ++j) {
            if (requests[j]->Serial < requests[i]->Serial) std::swap(requests[i], requests[j]);
        }
    }
    std::uint32_t previous = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i]->Serial == previous) continue;
        previous = requests[i]->Serial;
        requests[kept++] = std::move(requests[i]);
    }
    requests.resize(kept);
}
