#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One device of a device-list file.
struct TGSMEntry {
    TGSMEntry(std::uint32_t serial, std::string password) : Serial(serial), Password(std::move(password)) {}

    std::uint32_t Serial;  // 10000 to 9999999
    std::string Password;  // 1 to 8 letters, digits, "_" or "-"
};

using TGSMList = std::vector<std::unique_ptr<TGSMEntry>>;

// One data server, from the name of its server folder, with its own devices.
struct TServerEntry {
    TServerEntry(std::string address, std::uint16_t port) : Address(std::move(address)), Port(port) {}

    void ClearDevices() { Devices.clear(); }
    // Ascending by serial, the order the reports and requests rely on.
    void SortDevices();

    std::string Address;
    std::uint16_t Port;
    TGSMList Devices;
};

using TServerList = std::vector<std::unique_ptr<TServerEntry>>;

// One password override: the file's text padded with blanks to 8 characters, then a zero byte.
struct TDispPassEntry {
    std::uint32_t Serial = 0;  // 1 to 9999999
    char Password[9] = {};
};

using TDispPassList = std::vector<std::unique_ptr<TDispPassEntry>>;

// Looks a serial up. Unsorted: the first entry of that serial. Sorted (the list ascending): the
// first entry whose serial is not less than the one sought, if it has that serial.
const TDispPassEntry* FindDispPassEntry(std::uint32_t serial, const TDispPassList& list, bool sorted);
