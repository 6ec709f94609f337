// Scale: a poll over N devices on 10 data servers, each device with day files in the store, for
// N of 1,000, 3,000 and 10,000; the rebuild of the lists from a DBF tree of N devices and the
// request list of one server of N devices, for N up to 250,000; how each grows with N. The
// lists, the requests and the poll are the service's own code.
//
// One store of 10,000 devices serves the polls: the first N devices of it. The request lists of
// one server, at every size, are built over an empty store: Wine looks a name that a folder
// lacks up by reading the whole folder, which makes a scan of 250,000 devices against a store
// of 10,000 folders take hours. The store's tens of thousands of small files take Wine long to
// make and longer to delete, so scripts/bench.sh lends a scratch folder (HARVELO_BENCH_SCRATCH)
// that it removes itself with the prefix; without one the store is made in a temporary folder
// and deleted at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>

#include "BenchFigures.h"
#include "BoundedPoll.h"
#include "client/RequestKind.h"
#include "client/RequestList.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"

namespace {

constexpr std::size_t kServers = 10;
// The lists' other layout: every device in this many server folders.
constexpr std::size_t kWholeListFolders = 1;
constexpr std::uint32_t kLargest = 10000;  // of the store and of the poll
const std::uint32_t kPollSizes[] = {1000, 3000, kLargest};
const std::uint32_t kListSizes[] = {1000, 3000, kLargest, 100000, 250000};
constexpr std::uint32_t kCommonShare = 10;  // one device in this many also in the common list
constexpr double kRebuildGoalSeconds = 10;
constexpr double kRequestsGoalRatio = 1.1;
constexpr std::uint32_t kFirstSerial = 100000;
constexpr std::uint32_t kDayBytes = 256;  // of every local day file
constexpr std::uint32_t kNewBytes = 64;   // what the servers hold beyond the newest local day
constexpr char kOlderDay[] = "240114";
constexpr char kNewestDay[] = "240115";
const char* const kLocalDays[] = {kOlderDay, kNewestDay};  // of every device in the store
constexpr double kLeastSortSeconds = 0.25;
constexpr int kMostSortRepeats = 1000;
// The exponent of growth: linear below the first, quadratic above the second.
constexpr double kLinearBelow = 1.3;
constexpr double kQuadraticAbove = 1.7;
constexpr DWORD kPollLimitMs = 600000;

std::uint32_t Serial(std::uint32_t index) {
    return kFirstSerial + 3 * index;
}

// A small count as the account spells it.
std::string CountWord(std::size_t count) {
    static const char* const kWords[] = {"no", "one", "two", "three", "four", "five"};
    return count < std::size(kWords) ? kWords[count] : std::to_string(count);
}

std::string Digits7(std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%07u", serial);
    return text;
}

std::string DayFilePath(const std::string& root, std::uint32_t serial, const char* day) {
    return root + "\\" + Digits7(serial) + "\\" + Digits7(serial) + "-" + day + ".bin";
}

// The local store and the servers' store, made once for every size.
struct Stores {
    std::unique_ptr<testing_support::TempFolder> owned;  // none when the folder is lent
    std::string local;
    std::string servers;
};
std::unique_ptr<Stores> g_stores;

// Seconds of each measured step, by step and device count.
std::map<std::string, std::map<std::uint32_t, double>> g_seconds;

void MakeStores() {
    g_stores = std::make_unique<Stores>();
    std::string root;
    if (const char* lent = std::getenv("HARVELO_BENCH_SCRATCH")) {
        root = lent;
        platform::ForceDirectories(root);
    } else {
        g_stores->owned = std::make_unique<testing_support::TempFolder>();
        root = g_stores->owned->Path();
    }
    g_stores->local = root + "\\Data";
    g_stores->servers = root + "\\Servers";
    platform::CreateDir(g_stores->local);
    platform::CreateDir(g_stores->servers);
    // The local days of every device in the store; the servers have kNewBytes more of the newest.
    const std::string day(kDayBytes, 'd');
    const std::string served = day + std::string(kNewBytes, 'n');
    for (std::uint32_t i = 0; i < kLargest; ++i) {
        const std::string folder = Digits7(Serial(i));
        platform::CreateDir(g_stores->local + "\\" + folder);
        platform::CreateDir(g_stores->servers + "\\" + folder);
        for (const char* localDay : kLocalDays) {
            testing_support::WriteFileBytes(DayFilePath(g_stores->local, Serial(i), localDay), day);
        }
        testing_support::WriteFileBytes(DayFilePath(g_stores->servers, Serial(i), kNewestDay), served);
    }
}

// Cuts the newest day back to what the store held before the poll, so the next size finds the
// store as it was; false when the poll did not leave the day whole.
bool Restore(const std::string& path) {
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart != kDayBytes + kNewBytes) return false;
    LARGE_INTEGER end{};
    end.QuadPart = kDayBytes;
    return ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get());
}

// A device-list file of these serials, in an order of their own, as people keep such files.
void WriteDeviceList(const std::string& path, std::vector<std::uint32_t> serials) {
    std::shuffle(serials.begin(), serials.end(), std::mt19937(serials.size()));
    std::string text;
    for (std::uint32_t serial : serials) text += std::to_string(serial) + ": PASSWORD=pass;\r\n";
    testing_support::WriteFileBytes(path, text);
}

// A DBF tree of that many server folders, 127.0.0.1-2000 on, the serials dealt out among them in turn.
void WriteServerFolders(const std::string& dbf, const std::vector<std::uint32_t>& serials, std::size_t folders) {
    platform::CreateDir(dbf);
    for (std::size_t s = 0; s < folders; ++s) {
        const std::string name = "127.0.0.1-" + std::to_string(2000 + s);
        std::vector<std::uint32_t> own;
        for (std::size_t i = s; i < serials.size(); i += folders) own.push_back(serials[i]);
        platform::CreateDir(dbf + "\\" + name);
        WriteDeviceList(dbf + "\\" + name + "\\devices.vmd", own);
    }
}

std::size_t DeviceCount(const TServerList& servers) {
    std::size_t count = 0;
    for (const auto& server : servers) count += server->Devices.size();
    return count;
}

class ScaleBenchmark : public bench::BoundedPollFixture, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    // Once for both suites; the rows' environment removes them at the end.
    static void SetUpTestSuite() {
        if (g_stores) return;
        const bench::Stopwatch clock;
        MakeStores();
        std::printf("stores of %u devices made in %.1f s\n", kLargest, clock.Seconds());
    }

    double Rebuild(const std::string& dbfFolder) {
        service_.DBFFolder = dbfFolder;
        const bench::Stopwatch clock;
        service_.UpdateServerList();
        return clock.Seconds();
    }

    void Note(const std::string& step, double seconds) { g_seconds[step][GetParam()] = seconds; }
};

TEST_P(ScaleBenchmark, PollAndRebuild) {
    const std::uint32_t devices = GetParam();
    std::vector<std::uint32_t> serials;
    for (std::uint32_t i = 0; i < devices; ++i) serials.push_back(Serial(i));
    service_.DataFolder = g_stores->local;

    // Ten data servers, each with its tenth of the devices, in a DBF tree of ten server folders.
    const std::string dbf = folder_ / "DBF";
    platform::CreateDir(dbf);
    for (std::size_t s = 0; s < kServers; ++s) {
        peers::DataServerOptions options;
        options.Root = g_stores->servers;
        servers_.push_back(std::make_unique<peers::DataServer>(options));
        const std::string name = "127.0.0.1-" + std::to_string(servers_.back()->Port());
        std::vector<std::uint32_t> own;
        for (std::size_t i = s; i < serials.size(); i += kServers) own.push_back(serials[i]);
        platform::CreateDir(dbf + "\\" + name);
        WriteDeviceList(dbf + "\\" + name + "\\devices.vmd", own);
    }

    Rebuild(dbf);
    ASSERT_EQ(service_.Servers.size(), kServers);
    ASSERT_EQ(DeviceCount(service_.Servers), devices);

    double requestSeconds = 0;
    for (const auto& server : service_.Servers) {
        const bench::Stopwatch clock;
        const TDevFilesRequestList requests = BuildRequestList(service_.CommonList, server->Devices, rkDayData, 0,
                                                               service_.DataFolder, service_.DispPasswords,
                                                               platform::Now());
        requestSeconds += clock.Seconds();
        ASSERT_EQ(requests.size(), server->Devices.size());
        ASSERT_EQ(std::string(requests.front()->Date, 6), "150124");
        ASSERT_EQ(requests.front()->Start, kDayBytes);
    }
    Note("requests10", requestSeconds);

    {
        const bench::Stopwatch clock;
        PollWithinLimit(kPollLimitMs);
        Note("poll", clock.Seconds());
    }
    const auto log = Log();
    const auto failures = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("Ошибк") != std::string::npos || line.find("не отвечает") != std::string::npos;
    });
    EXPECT_EQ(failures, 0);
    for (std::uint32_t serial : serials) {
        ASSERT_TRUE(Restore(DayFilePath(g_stores->local, serial, kNewestDay))) << "device " << serial;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ScaleBenchmark, ::testing::ValuesIn(kPollSizes));

class ListScaleBenchmark : public ScaleBenchmark {};

TEST_P(ListScaleBenchmark, RebuildAndRequests) {
    const std::uint32_t devices = GetParam();
    std::vector<std::uint32_t> serials;
    for (std::uint32_t i = 0; i < devices; ++i) serials.push_back(Serial(i));
    service_.DataFolder = folder_ / "Empty store";
    platform::CreateDir(service_.DataFolder);

    // One server folder of all the devices; ten of a tenth each.
    const std::string dbfOne = folder_ / "DBF-one";
    const std::string dbfTen = folder_ / "DBF-ten";
    WriteServerFolders(dbfOne, serials, kWholeListFolders);
    WriteServerFolders(dbfTen, serials, kServers);

    Note("rebuild10", Rebuild(dbfTen));
    ASSERT_EQ(service_.Servers.size(), kServers);
    ASSERT_EQ(DeviceCount(service_.Servers), devices);
    Note("rebuild1", Rebuild(dbfOne));
    ASSERT_EQ(service_.Servers.size(), kWholeListFolders);
    ASSERT_EQ(service_.Servers.front()->Devices.size(), devices);

    // The request list of that server, with a common list of every tenth device in an order of
    // its own, so that those stand twice: the store scan of every item alone, then the whole. The
    // store holds nothing, so the scan is as short as it gets and the sort weighs the most.
    const TGSMList& own = service_.Servers.front()->Devices;
    std::vector<std::uint32_t> commonSerials;
    for (std::uint32_t i = 0; i < devices; i += kCommonShare) commonSerials.push_back(Serial(i));
    std::shuffle(commonSerials.begin(), commonSerials.end(), std::mt19937(devices));
    TGSMList common;
    for (std::uint32_t serial : commonSerials) common.push_back(std::make_unique<TGSMEntry>(serial, "common"));
    const platform::TDateTime now = platform::Now();
    {
        const TRequestKindExt& extensions = RequestKindExt(rkDayData);
        TDevFilesRequestList scanned;
        const bench::Stopwatch clock;
        for (const TGSMList* list : {static_cast<const TGSMList*>(&common), &own}) {
            for (const auto& device : *list) {
                scanned.push_back(std::make_unique<TDevFilesRequest>(*device, extensions, 0, service_.DataFolder,
                                                                     service_.DispPasswords));
            }
        }
        Note("scan", clock.Seconds());
        ASSERT_EQ(scanned.size(), common.size() + own.size());
    }
    {
        const bench::Stopwatch clock;
        const TDevFilesRequestList requests =
            BuildRequestList(common, own, rkDayData, 0, service_.DataFolder, service_.DispPasswords, now);
        Note("requests1", clock.Seconds());
        ASSERT_EQ(requests.size(), devices);
        ASSERT_EQ(std::string(requests.front()->Password, 6), "common");
        ASSERT_EQ(std::string(requests.front()->Date, 6), "??????");
    }

    // The sort and removal alone, on items in the order the request list gives them.
    TDevFilesRequestList items;
    for (const TGSMList* list : {static_cast<const TGSMList*>(&common), &own}) {
        for (const auto& device : *list) {
            items.push_back(std::make_unique<TDevFilesRequest>());
            items.back()->Serial = device->Serial;
        }
    }
    int repeats = 0;
    double sortSeconds = 0;
    do {
        TDevFilesRequestList copy;
        for (const auto& item : items) copy.push_back(std::make_unique<TDevFilesRequest>(*item));
        const bench::Stopwatch clock;
        SortAndRemoveRepeatedSerials(copy);
        sortSeconds += clock.Seconds();
        ++repeats;
        ASSERT_EQ(copy.size(), devices);
    } while (sortSeconds < kLeastSortSeconds && repeats < kMostSortRepeats);
    Note("sort1", sortSeconds / repeats);
}

INSTANTIATE_TEST_SUITE_P(Devices, ListScaleBenchmark, ::testing::ValuesIn(kListSizes));

std::string Duration(double seconds) {
    return seconds < 0.1 ? bench::Text("%.2f ms", seconds * 1000) : bench::Text("%.3f s", seconds);
}

// The exponent k of N^k between two sizes.
double Exponent(const std::pair<const std::uint32_t, double>& from, const std::pair<const std::uint32_t, double>& to) {
    return std::log(to.second / from.second) / std::log(double(to.first) / from.first);
}

// The rows, once every size has run: the figures and how they grow, over the whole range and
// between the two largest sizes, where a quadratic term shows first.
class ScaleRows : public ::testing::Environment {
public:
    void TearDown() override {
        const unsigned servers = unsigned(kServers);
        Row(bench::Text("Poll over N devices on %u servers, whole", servers), "poll");
        Row(bench::Text("BuildRequestList, the poll's %u calls of N/%u devices each", servers, servers), "requests10");
        Row(bench::Text("Rebuild (UpdateServerList), %u server folders of N/%u devices", servers, servers),
            "rebuild10");
        const std::string rebuildOne =
            bench::Text("Rebuild (UpdateServerList), %u server folder of N devices", unsigned(kWholeListFolders));
        Row(rebuildOne, "rebuild1");
        Goal(rebuildOne, "rebuild1", kRebuildGoalSeconds);
        Row(bench::Text("BuildRequestList, %u server of N devices and N/%u common ones", unsigned(kWholeListFolders),
                        kCommonShare),
            "requests1");
        Row(bench::Text("of it, the store scan of the N + N/%u items alone (empty store)", kCommonShare), "scan");
        Ratio("BuildRequestList / its store scan", "requests1", "scan", kRequestsGoalRatio);
        Row(bench::Text("SortAndRemoveRepeatedSerials, N + N/%u requests, N/%u serials twice", kCommonShare,
                        kCommonShare),
            "sort1");
        g_stores.reset();
    }

private:
    static void Goal(const std::string& what, const std::string& step, double seconds) {
        const auto& figures = g_seconds[step];
        if (figures.empty()) return;
        const auto& [devices, figure] = *figures.rbegin();
        bench::PrintRow(bench::Text("%s, %u devices", what.c_str(), devices), Duration(figure),
                        bench::Text("<= %.0f s", seconds), figure <= seconds ? "met" : "NOT met");
    }

    // At the largest size, and at every size in the figure.
    static void Ratio(const std::string& what, const std::string& step, const std::string& base, double most) {
        const auto& figures = g_seconds[step];
        const auto& bases = g_seconds[base];
        if (figures.empty() || bases.size() != figures.size()) return;
        std::string text;
        double last = 0;
        for (const auto& [devices, seconds] : figures) {
            last = seconds / bases.at(devices);
            text += (text.empty() ? "" : "; ") + bench::Text("%u: %.2f", devices, last);
        }
        bench::PrintRow(what, text, bench::Text("<= %.2f", most), last <= most ? "met" : "NOT met");
    }

    static void Row(const std::string& what, const std::string& step) {
        const auto& figures = g_seconds[step];
        if (figures.size() < 3) return;
        std::string text;
        for (const auto& [devices, seconds] : figures) {
            text += (text.empty() ? "" : "; ") + bench::Text("%u: %s", devices, Duration(seconds).c_str());
        }
        const auto first = figures.begin();
        const auto last = std::prev(figures.end());
        const double whole = Exponent(*first, *last);
        const double top = Exponent(*std::prev(last), *last);
        const char* kind = top < kLinearBelow      ? "linear"
                           : top > kQuadraticAbove ? "quadratic"
                                                   : "between linear and quadratic";
        bench::PrintRow(what, text, "-",
                        bench::Text("x%.1f for x%.0f devices; N^%.2f, N^%.2f above %u: %s", last->second / first->second,
                                    double(last->first) / first->first, whole, top, std::prev(last)->first, kind));
    }
};

std::string Sizes(const std::uint32_t* first, const std::uint32_t* last) {
    std::string text;
    for (const std::uint32_t* size = first; size != last; ++size) {
        text += bench::Text("%s%u", text.empty() ? "" : (size + 1 == last ? " and " : ", "), *size);
    }
    return text;
}

// How the rows were measured, with this program's own numbers.
class ScaleNotes : public ::testing::Environment {
public:
    void SetUp() override {
        bench::PrintHow(bench::Text(
            "Scale, the polls (N of %s): in-process as the replies. %u data servers, each with N/%u of the "
            "devices in a server folder of its own; every device has %s day files of %u bytes in the store, and the "
            "servers have %u bytes more of the newest, so every poll appends one block per device. The device lists "
            "are in no order. BuildRequestList is timed over the poll's %u calls. The growth is the exponent k of "
            "N^k over the whole range and between the two largest sizes (linear below %.1f, quadratic above %.1f). "
            "A poll is cut off after %lu s, which ends the benchmark's process.",
            Sizes(std::begin(kPollSizes), std::end(kPollSizes)).c_str(), unsigned(kServers), unsigned(kServers),
            CountWord(std::size(kLocalDays)).c_str(), kDayBytes, kNewBytes,
            unsigned(kServers), kLinearBelow, kQuadraticAbove, static_cast<unsigned long>(kPollLimitMs / 1000)));
        bench::PrintHow(bench::Text(
            "Scale, the lists and requests (N of %s): the rebuild reads %s device-list file of N lines, or %u of "
            "N/%u; its goal is %.0f s at the largest N. The request list is that of %s server of N devices with "
            "one in %u of them also in the common list, in an order of its own, over an empty store: Wine looks up a "
            "name missing from a folder by reading the whole folder, so a scan of %u devices against the store of %u "
            "device folders cannot be run here in any useful time. The store scan alone is the making of the N + N/%u "
            "items, each with its two day-file searches; the ratio shows what the sort and the removal of repeats add "
            "to it (goal: at most %.2f). The sort alone is repeated until it has run %.2f s in all, at most %d times, "
            "and its mean taken.",
            Sizes(std::begin(kListSizes), std::end(kListSizes)).c_str(), CountWord(kWholeListFolders).c_str(),
            unsigned(kServers), unsigned(kServers), kRebuildGoalSeconds, CountWord(kWholeListFolders).c_str(),
            kCommonShare, *std::max_element(std::begin(kListSizes), std::end(kListSizes)), kLargest, kCommonShare,
            kRequestsGoalRatio, kLeastSortSeconds, kMostSortRepeats));
    }
};

::testing::Environment* const g_rows = ::testing::AddGlobalTestEnvironment(new ScaleRows);
::testing::Environment* const g_notes = ::testing::AddGlobalTestEnvironment(new ScaleNotes);

}  // namespace
