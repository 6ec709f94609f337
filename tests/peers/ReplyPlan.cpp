/*
 * Turns one request's devices and the day files stored for them into the list of file ranges a
 * single reply carries. SelectRanges picks and orders one device's ranges from the requested date
 * on. PlanReply walks the devices in turn, feeding each one's ranges through the size limits, and
 * cuts or stops as the reply fills. Dates are compared as YYMMDD strings, so string order is day
 * order.
 */
#include "ReplyPlan.h"

#include <algorithm>
#include <cctype>

namespace peers {

namespace {

bool IsSixDigits(const std::string& text) {
    return text.size() == 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// DDMMYY and YYMMDD swap the same two-digit fields.
std::string SwapDayAndYear(const std::string& date) {
    // For example "150324" becomes "240315", and swapping again gives back "150324".
    return date.substr(4, 2) + date.substr(2, 2) + date.substr(0, 2);
}

// Offsets are capped here so that Start and End fit the 32-bit entry fields.
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFull;

}  // namespace

std::vector<PlannedBlock> SelectRanges(const DeviceQuery& query) {
    const bool everything = query.Date == "??????";
    if (!everything && !IsSixDigits(query.Date)) return {};
    const std::string from = everything ? std::string() : SwapDayAndYear(query.Date);

    std::vector<StoredDayFile> files = query.Files;
    std::stable_sort(files.begin(), files.end(), [](const StoredDayFile& a, const StoredDayFile& b) {
        return a.Date != b.Date ? a.Date < b.Date : a.ExtIndex < b.ExtIndex;
    });

    std::vector<PlannedBlock> ranges;
    for (const StoredDayFile& file : files) {
        if (!IsSixDigits(file.Date) || file.Date < from) continue;
        // Only the requested day starts at query.Start; a Start at or past the file's size leaves
        // that range empty, and it is skipped.
        const std::uint64_t start = (!everything && file.Date == from) ? query.Start : 0;
        const std::uint64_t end = std::min(file.Size, kMaxOffset);
        if (start >= end) continue;
        PlannedBlock block;
        block.Entry.Serial = query.Serial;
        // Entries carry the date back in the requested DDMMYY order.
        block.Entry.Date = SwapDayAndYear(file.Date);
        block.Entry.Start = static_cast<std::uint32_t>(start);
        block.Entry.End = static_cast<std::uint32_t>(end);
        block.Entry.ExtIndex = file.ExtIndex;
        block.Path = file.Path;
        ranges.push_back(std::move(block));
    }
    return ranges;
}

std::vector<PlannedBlock> PlanReply(const std::vector<DeviceQuery>& devices, const ReplyLimits& limits) {
    std::vector<PlannedBlock> plan;
    std::uint64_t total = kReplyHeaderSize;
    for (const DeviceQuery& device : devices) {
        if (!device.Allowed) continue;
        for (PlannedBlock& range : SelectRanges(device)) {
            // room is what the reply may still grow by; it is 0 rather than wrapping when total
            // has reached MaxReply.
            const std::uint64_t room = limits.MaxReply > total ? limits.MaxReply - total : 0;
            // No room for an entry plus one byte of its block, so the reply ends here and the
            // entry before says More.
            if (room <= kReplyEntrySize) {
                if (!plan.empty()) plan.back().Entry.More = 1;
                return plan;
            }
            const std::uint64_t length = range.Entry.End - range.Entry.Start;
            // Example: length 100 with MaxBlock 40 gives block 40, so End becomes Start + 40, More
            // is 1 and the device's later ranges are dropped.
            const std::uint64_t block = std::min({length, limits.MaxBlock, room - kReplyEntrySize});
            const bool cut = block < length;
            range.Entry.End = static_cast<std::uint32_t>(range.Entry.Start + block);
            range.Entry.More = cut ? 1 : 0;
            total += kReplyEntrySize + block;
            plan.push_back(std::move(range));
            if (cut) break;
        }
    }
    return plan;
}

}  // namespace peers
