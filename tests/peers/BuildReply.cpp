/*
 * Builds the whole reply to a request. It checks each device's password, lists the day files of
 * the devices that pass, and lets PlanReply choose the blocks under the limits. It then encodes
 * the head and copies each block's bytes from its file into the reply.
 */
#include "BuildReply.h"

#include "DayFileStore.h"

namespace peers {

bool BuildReply(const std::string& root, const Request& request, const ReplyLimits& limits, std::string& reply) {
    const std::vector<std::string> extensions = ExtensionsForKind(request.Kind);
    std::vector<DeviceQuery> devices;
    for (const RequestEntry& entry : request.Entries) {
        DeviceQuery device;
        device.Serial = entry.Serial;
        device.Date = entry.Date;
        device.Start = entry.Start;
        std::string password;
        // A device with no password is let through whatever password the entry carries. A password
        // that cannot be used denies the device.
        switch (ReadDevicePassword(root, entry.Serial, password)) {
            case DevicePassword::None: device.Allowed = true; break;
            case DevicePassword::Set: device.Allowed = password == entry.Password; break;
            case DevicePassword::Unusable: device.Allowed = false; break;
        }
        // A denied device still goes into the list with no files, so PlanReply gets one query for
        // each request entry.
        if (device.Allowed) device.Files = FindDayFiles(root, entry.Serial, extensions);
        devices.push_back(std::move(device));
    }

    const std::vector<PlannedBlock> plan = PlanReply(devices, limits);
    std::vector<ReplyEntry> entries;
    std::uint64_t blocksLength = 0;
    for (const PlannedBlock& block : plan) {
        entries.push_back(block.Entry);
        blocksLength += block.Entry.End - block.Entry.Start;
    }
    // The total length of the blocks is known from the plan before any file is read. This lets the
    // head be written first and the reply be sized once.
    reply = EncodeReplyHead(ReplyTypeForKind(request.Kind), entries, static_cast<std::uint32_t>(blocksLength));
    std::size_t offset = reply.size();
    reply.resize(offset + blocksLength);
    for (const PlannedBlock& block : plan) {
        const std::uint32_t length = block.Entry.End - block.Entry.Start;
        // On a failed read, the reply is left holding the head and part of the blocks, and the
        // false return tells the caller not to send it.
        if (!ReadFileRange(block.Path, block.Entry.Start, length, &reply[offset])) return false;
        offset += length;
    }
    return true;
}

}  // namespace peers
