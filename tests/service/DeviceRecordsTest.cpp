/*
 * Tests the lookup of an override entry by serial and the sorting of a server's devices by serial.
 * Overrides builds a list holding only serials, and each lookup is checked against the address of
 * an element of that same list, so a pass proves which entry was returned, not merely one with an
 * equal serial. Sorted mode is tried on hits, gaps, both ends, an empty list and repeats; unsorted
 * mode on repeats and a miss.
 */
#include <gtest/gtest.h>

#include "service/DeviceRecords.h"

namespace {

// Keeps the given order and sorts nothing, so the unsorted test can pass serials out of order.
TDispPassList Overrides(std::initializer_list<std::uint32_t> serials) {
    TDispPassList list;
    for (std::uint32_t serial : serials) {
        auto entry = std::make_unique<TDispPassEntry>();
        entry->Serial = serial;
        list.push_back(std::move(entry));
    }
    return list;
}

TEST(FindDispPassEntryTest, SortedModeStopsAtTheFirstSerialNotBelowTheOneSought) {
    const TDispPassList sorted = Overrides({10, 20, 30});
    EXPECT_EQ(FindDispPassEntry(20, sorted, true), sorted[1].get());
    EXPECT_EQ(FindDispPassEntry(10, sorted, true), sorted[0].get());
    EXPECT_EQ(FindDispPassEntry(30, sorted, true), sorted[2].get());
    // 25 falls between 20 and 30, and 5 and 40 lie outside the list, so each gives null.
    EXPECT_EQ(FindDispPassEntry(25, sorted, true), nullptr);
    EXPECT_EQ(FindDispPassEntry(5, sorted, true), nullptr);
    EXPECT_EQ(FindDispPassEntry(40, sorted, true), nullptr);
    EXPECT_EQ(FindDispPassEntry(1, TDispPassList{}, true), nullptr);
    // Of equal serials, the first: where the walk from the front stops.
    const TDispPassList repeated = Overrides({10, 20, 20, 20, 30});
    EXPECT_EQ(FindDispPassEntry(20, repeated, true), repeated[1].get());
}

TEST(FindDispPassEntryTest, UnsortedModeFindsTheFirstOfThatSerialAnywhere) {
    const TDispPassList unsorted = Overrides({30, 10, 20, 10});
    EXPECT_EQ(FindDispPassEntry(10, unsorted, false), unsorted[1].get());
    EXPECT_EQ(FindDispPassEntry(20, unsorted, false), unsorted[2].get());
    EXPECT_EQ(FindDispPassEntry(40, unsorted, false), nullptr);
}

TEST(ServerEntryTest, SortDevicesOrdersBySerial) {
    TServerEntry server("10.0.0.1", 2226);
    // Two serials differ only in their last digits, so a correct order needs the whole value
    // compared.
    for (std::uint32_t serial : {30005u, 10001u, 20009u, 10000u}) {
        server.Devices.push_back(std::make_unique<TGSMEntry>(serial, "p"));
    }
    server.SortDevices();
    std::vector<std::uint32_t> serials;
    for (const auto& device : server.Devices) serials.push_back(device->Serial);
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{10000, 10001, 20009, 30005}));
}

}  // namespace
