/*
 * Tests how device file requests are built and ordered. DeviceScanTest fills device 12345's folder
 * in a temporary store with named files. It then asks BuildRequestList for that one device and
 * checks the date and start offset the request carries. BuildRequestListTest checks how the common
 * and server lists merge and how password overrides apply. The exchange-sort tests run
 * SortAndRemoveRepeatedSerials and a reference exchange sort over the same random tables, with
 * each item's original place stored in Start. This shows which duplicate each one keeps.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "TestDates.h"
#include "client/RequestList.h"
#include "support/TestSupport.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

using client_testing::Day;

// An entry of device 12345's folder: a file of some size, or a folder.
struct StoreEntry {
    const char* name;
    std::size_t size;
    // Applied with SetFileAttributesA after the file is written, so hidden or system files can be
    // set up.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    // When true a folder of this name is made instead, and size and attributes are not used.
    bool folder = false;
};

struct ScanCase {
    const char* title;
    std::vector<StoreEntry> entries;
    std::uint16_t kind;
    std::int32_t weeks;
    platform::TDateTime now;
    // The six date bytes the request should carry, day first. A file named 240115 gives "150124".
    const char* date;
    // The expected start offset: the size of the chosen day file, or 0 when the date comes from
    // the week limit or there is no file.
    std::uint32_t start;
};

void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.title;
}

class DeviceScanTest : public ::testing::TestWithParam<ScanCase> {
protected:
    TempFolder store;
};

TEST_P(DeviceScanTest, RequestContinuesFromTheNewestDayFile) {
    const ScanCase& c = GetParam();
    const std::string deviceFolder = store / "0012345";
    // With no entries the device folder is never made, so the two empty cases test a store lacking
    // it.
    if (!c.entries.empty()) {
        ASSERT_TRUE(::CreateDirectoryA(deviceFolder.c_str(), nullptr));
    }
    for (const StoreEntry& entry : c.entries) {
        const std::string path = deviceFolder + "\\" + entry.name;
        if (entry.folder) {
            ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
        } else {
            WriteFileBytes(path, std::string(entry.size, 'x'));
            ASSERT_TRUE(::SetFileAttributesA(path.c_str(), entry.attributes));
        }
    }
    TGSMList devices;
    devices.push_back(std::make_unique<TGSMEntry>(12345, "pw"));
    // Only the common list is given, with an empty server list and no overrides, so exactly one
    // request is expected.
    const TDevFilesRequestList requests =
        BuildRequestList(devices, TGSMList{}, c.kind, c.weeks, store.Path(), TDispPassList{}, c.now);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::string(requests[0]->Date, 6), c.date);
    EXPECT_EQ(requests[0]->Start, c.start);
    EXPECT_EQ(requests[0]->More, 0);
    EXPECT_EQ(requests[0]->Written, 0);
}

// 17 January 2024 is a Wednesday and 21 January the Sunday after it. With weeks set to 1, both
// give the limit 080124, the Monday of the week before.
const platform::TDateTime kWednesday = Day(2024, 1, 17) + 0.5;
const platform::TDateTime kSunday = Day(2024, 1, 21) + 0.5;

INSTANTIATE_TEST_SUITE_P(
    Stores, DeviceScanTest,
    ::testing::Values(
        ScanCase{"SbinOverBinOnTheSameDay",
                 {{"0012345-240115.bin", 100}, {"0012345-240115.sbin", 40}}, rkDayData, 0, kWednesday, "150124", 40},
        ScanCase{"NewerBinOverOlderSbin",
                 {{"0012345-240114.sbin", 7}, {"0012345-240115.bin", 9}}, rkDayData, 0, kWednesday, "150124", 9},
        ScanCase{"UpperCaseExtensionCounts", {{"0012345-240115.BIN", 5}}, rkDayData, 0, kWednesday, "150124", 5},
        ScanCase{"ImpossibleDatesAndFoldersIgnored",
                 {{"0012345-240110.bin", 3},
                  {"0012345-240230.bin", 50},
                  {"0012345-24011x.bin", 60},
                  {"0012345-240120.bin", 0, 0, true}},
                 rkDayData, 0, kWednesday, "100124", 3},
        ScanCase{"HiddenAndSystemFilesCount",
                 {{"0012345-240112.sbin", 12, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}, rkDayData, 0, kWednesday,
                 "120124", 12},
        ScanCase{"OtherDevicesAndNamesIgnored",
                 {{"0054321-240116.bin", 8}, {"0012345-240116.log", 8}, {"0012345-240113.bin", 4}}, rkDayData, 0,
                 kWednesday, "130124", 4},
        ScanCase{"TripsSearchOnlyRoute",
                 {{"0012345-240116.bin", 8}, {"0012345-240114.route", 6}}, rkTrips, 0, kWednesday, "140124", 6},
        ScanCase{"OlderThanTheLimitGivesTheLimit", {{"0012345-240105.bin", 30}}, rkDayData, 1, kWednesday, "080124", 0},
        ScanCase{"OnTheLimitTaken", {{"0012345-240105.bin", 30}, {"0012345-240108.bin", 11}}, rkDayData, 1, kSunday,
                 "080124", 11},
        ScanCase{"NoDeviceFolderNoLimit", {}, rkDayData, 0, kWednesday, "??????", 0},
        ScanCase{"NoDeviceFolderWithLimit", {}, rkDayData, 1, kSunday, "080124", 0}));

// Reads the whole fixed field with its padding, so a list password "c5" shows as "c5" followed by
// six spaces.
std::string PasswordOf(const TDevFilesRequest& request) {
    return std::string(request.Password, sizeof request.Password);
}

// Copies nine bytes, so the literal passed must have eight characters plus its terminator.
std::unique_ptr<TDispPassEntry> Override(std::uint32_t serial, const char* password) {
    auto entry = std::make_unique<TDispPassEntry>();
    entry->Serial = serial;
    std::memcpy(entry->Password, password, 9);
    return entry;
}

// 20005 is in both lists and is asked once with the common list's "c5". The result is in serial
// order even though the common list gives 20007 first.
TEST(BuildRequestListTest, DeviceInBothListsIsAskedOnceWithTheCommonListPassword) {
    TempFolder store;
    TGSMList common;
    common.push_back(std::make_unique<TGSMEntry>(20007, "c7"));
    common.push_back(std::make_unique<TGSMEntry>(20005, "c5"));
    TGSMList server;
    server.push_back(std::make_unique<TGSMEntry>(20005, "s5"));
    server.push_back(std::make_unique<TGSMEntry>(20009, "s9"));

    const TDevFilesRequestList requests =
        BuildRequestList(common, server, rkDayData, 0, store.Path(), TDispPassList{}, kWednesday);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]->Serial, 20005u);
    EXPECT_EQ(PasswordOf(*requests[0]), "c5      ");
    EXPECT_EQ(requests[1]->Serial, 20007u);
    EXPECT_EQ(PasswordOf(*requests[1]), "c7      ");
    EXPECT_EQ(requests[2]->Serial, 20009u);
    EXPECT_EQ(PasswordOf(*requests[2]), "s9      ");
}

// The override bytes are kept as given, CR, LF and spaces included. 20009, which has no override,
// keeps its list password.
TEST(BuildRequestListTest, OverrideReplacesTheListPasswordByItsEightBytes) {
    TempFolder store;
    TGSMList devices;
    devices.push_back(std::make_unique<TGSMEntry>(20005, "list5"));
    devices.push_back(std::make_unique<TGSMEntry>(20009, "abcdefgh"));
    devices.push_back(std::make_unique<TGSMEntry>(20011, "list11"));
    TDispPassList overrides;
    overrides.push_back(Override(20005, "ov5\r\n   "));
    overrides.push_back(Override(20011, "OVERRIDE"));

    const TDevFilesRequestList requests =
        BuildRequestList(TGSMList{}, devices, rkDayData, 0, store.Path(), overrides, kWednesday);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(PasswordOf(*requests[0]), "ov5\r\n   ");
    EXPECT_EQ(PasswordOf(*requests[1]), "abcdefgh");
    EXPECT_EQ(PasswordOf(*requests[2]), "OVERRIDE");
}

// Tracing the exchange sort on 30a 20b 10c 20d 10e 40f gives 10c 10e 20d 20b 30a 40f. The first
// item of each run is then kept.
TEST(SortAndRemoveRepeatedSerialsTest, KeepsTheFirstOfEachRunAfterTheExchangeSort) {
    TDevFilesRequestList requests;
    const std::pair<std::uint32_t, char> items[] = {{30, 'a'}, {20, 'b'}, {10, 'c'}, {20, 'd'}, {10, 'e'}, {40, 'f'}};
    for (const auto& [serial, tag] : items) {
        auto item = std::make_unique<TDevFilesRequest>();
        item->Serial = serial;
        item->Password[0] = tag;
        requests.push_back(std::move(item));
    }
    SortAndRemoveRepeatedSerials(requests);
    std::string kept;
    for (const auto& item : requests) kept += std::to_string(item->Serial) + item->Password[0] + " ";
    // The sort is not stable: 20d passes 20b on its way, so 20d is the one kept.
    EXPECT_EQ(kept, "10c 20d 30a 40f ");
}

// The sort and removal as the rule states them: for each i, for each later j in turn, exchange
// when the serial at j is smaller; then drop every item whose serial equals the one kept before
// it, 0 to begin with.
void ExchangeSortAndRemoveRepeats(TDevFilesRequestList& requests) {
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        for (std::size_t j = i + 1; j < requests.size(); ++j) {
            if (requests[j]->Serial < requests[i]->Serial) std::swap(requests[i], requests[j]);
        }
    }
    // Starting from 0 drops every item with serial 0. The sort has put all of them first, so each
    // one matches either this 0 or the 0 kept before it.
    std::uint32_t previous = 0;
    TDevFilesRequestList kept;
    for (auto& item : requests) {
        if (item->Serial == previous) continue;
        previous = item->Serial;
        kept.push_back(std::move(item));
    }
    // Items moved out of requests are left empty but are thrown away here with the old list.
    requests = std::move(kept);
}

// Items of these serials, each marked by its place in the table.
TDevFilesRequestList Items(const std::vector<std::uint32_t>& serials) {
    TDevFilesRequestList items;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        items.push_back(std::make_unique<TDevFilesRequest>());
        items.back()->Serial = serials[i];
        // Start is used only as a marker of the original place, and Left reads it back to tell
        // equal serials apart.
        items.back()->Start = static_cast<std::uint32_t>(i);
    }
    return items;
}

// Serial and place of every item left.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Left(const TDevFilesRequestList& items) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> left;
    for (const auto& item : items) left.emplace_back(item->Serial, item->Start);
    return left;
}

struct RandomTables {
    const char* what;
    std::uint32_t distinct;  // serials drawn from 1 to this, and 0 now and then
    // Each table has from 0 to this many items, empty tables included.
    std::size_t longest;
};

void PrintTo(const RandomTables& tables, std::ostream* out) {
    *out << tables.what;
}

class ExchangeSortRuleTest : public ::testing::TestWithParam<RandomTables> {};

TEST_P(ExchangeSortRuleTest, RandomTablesWithRepeatsKeepTheSameItemsInTheSameOrder) {
    std::mt19937 random(20240117);
    for (int table = 0; table < 400; ++table) {
        std::vector<std::uint32_t> serials(random() % (GetParam().longest + 1));
        // About one serial in fifty is 0, so dropping serial 0 is covered too.
        for (auto& serial : serials) serial = random() % 50 == 0 ? 0 : 1 + random() % GetParam().distinct;
        TDevFilesRequestList expected = Items(serials);
        ExchangeSortAndRemoveRepeats(expected);
        TDevFilesRequestList actual = Items(serials);
        SortAndRemoveRepeatedSerials(actual);
        ASSERT_EQ(Left(actual), Left(expected)) << "table " << table << " of " << serials.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeSortRuleTest,
                         ::testing::Values(RandomTables{"FewSerialsManyRepeats", 3, 40},
                                           RandomTables{"SomeRepeats", 30, 60},
                                           RandomTables{"RareRepeats", 1000, 200}),
                         [](const auto& info) { return std::string(info.param.what); });

// As a poll builds them: the common devices in reading order, then the server's ascending, many
// devices in both. The common list's item is the one asked.
TEST(ExchangeSortRuleTest, CommonDevicesThenTheServersKeepTheCommonItem) {
    std::mt19937 random(7);
    for (int table = 0; table < 200; ++table) {
        std::vector<std::uint32_t> pool(1 + random() % 80);
        std::iota(pool.begin(), pool.end(), 10000u);
        std::shuffle(pool.begin(), pool.end(), random);
        // The serials in the pool are all distinct, so repeats come only from a device that is in
        // both the common prefix and the sorted server subset.
        std::vector<std::uint32_t> common(pool.begin(), pool.begin() + random() % (pool.size() + 1));
        std::shuffle(pool.begin(), pool.end(), random);
        std::vector<std::uint32_t> server(pool.begin(), pool.begin() + random() % (pool.size() + 1));
        std::sort(server.begin(), server.end());
        std::vector<std::uint32_t> serials = common;
        serials.insert(serials.end(), server.begin(), server.end());

        TDevFilesRequestList expected = Items(serials);
        ExchangeSortAndRemoveRepeats(expected);
        TDevFilesRequestList actual = Items(serials);
        SortAndRemoveRepeatedSerials(actual);
        ASSERT_EQ(Left(actual), Left(expected)) << "table " << table;
        for (const auto& item : actual) {
            const bool inCommon = std::find(common.begin(), common.end(), item->Serial) != common.end();
            // An item whose marker lies below common.size() came from the common part. The check
            // shows that every shared serial resolves to its common item.
            EXPECT_EQ(item->Start < common.size(), inCommon) << "serial " << item->Serial;
        }
    }
}

}  // namespace
