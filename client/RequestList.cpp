#include "client/RequestList.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "client/RequestDateLimit.h"
#include "service/SortBySerial.h"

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

namespace {

// For every item, how many items before it have a smaller serial (a Fenwick tree over the ranks
// of the serials).
std::vector<std::size_t> SmallerBefore(const TDevFilesRequestList& requests) {
    std::vector<std::uint32_t> ranks;
    ranks.reserve(requests.size());
    for (const auto& item : requests) ranks.push_back(item->Serial);
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());

    std::vector<std::size_t> tree(ranks.size() + 1, 0);
    std::vector<std::size_t> smaller;
    smaller.reserve(requests.size());
    for (const auto& item : requests) {
        const std::size_t rank = std::lower_bound(ranks.begin(), ranks.end(), item->Serial) - ranks.begin();
        std::size_t count = 0;
        for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) count += tree[i];
        smaller.push_back(count);
        for (std::size_t i = rank + 1; i < tree.size(); i += i & (~i + 1)) ++tree[i];
    }
    return smaller;
}

// Which item of one serial the exchange sort brings to the front of that serial's run. `smaller`
// holds, for the run's items in their first order, the number of smaller serials before each;
// `smallerInAll` is the number of items with a smaller serial.
//
// Items of larger serials play no part, and those of smaller serials only by their count before
// each item: each of them takes one pass of the sort, and in a pass the first item of the
// serial, when nothing smaller stands before it, moves behind the other items of the serial that
// stand before the next smaller one. So the items that have reached the front form a queue that
// turns by one at every pass and is joined, at the pass of the k-th smaller item, by those with
// k smaller items before them. Followed back from the last pass, the place at the front leads to
// one item.
std::size_t ExchangeSortFront(const std::vector<std::size_t>& smaller, std::size_t smallerInAll) {
    // The groups of the run by their count of smaller items before them.
    std::vector<std::size_t> groupStart;
    for (std::size_t i = 0; i < smaller.size(); ++i) {
        if (i == 0 || smaller[i] != smaller[i - 1]) groupStart.push_back(i);
    }
    std::size_t group = groupStart.size() - 1;
    std::size_t place = (smallerInAll - smaller[groupStart[group]]) % smaller.size();
    while (place < groupStart[group]) {
        // Before the group joined, the queue of the groups in front of it had turned meanwhile.
        const std::size_t turns = smaller[groupStart[group]] - smaller[groupStart[group - 1]];
        place = (place + turns) % groupStart[group];
        --group;
    }
    return place;
}

}  // namespace

void SortAndRemoveRepeatedSerials(TDevFilesRequestList& requests) {
    // The result is that of the exchange sort followed by the removal of every item whose serial
    // equals the one kept before it (0 to begin with): ascending serials, each with the item the
    // exchange sort puts first of its run. That item is worked out without the sort's quadratic
    // passes.
    const std::vector<std::size_t> smaller = SmallerBefore(requests);
    std::vector<std::size_t> order(requests.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    SortBySerial(order, [&requests](std::size_t index) { return requests[index]->Serial; });

    TDevFilesRequestList kept;
    std::vector<std::size_t> runSmaller;
    for (std::size_t begin = 0; begin < order.size();) {
        const std::uint32_t serial = requests[order[begin]]->Serial;
        std::size_t end = begin;
        runSmaller.clear();
        while (end < order.size() && requests[order[end]]->Serial == serial) {
            runSmaller.push_back(smaller[order[end++]]);
        }
        if (serial != 0) kept.push_back(std::move(requests[order[begin + ExchangeSortFront(runSmaller, begin)]]));
        begin = end;
    }
    requests = std::move(kept);
}
