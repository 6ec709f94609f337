#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "DataServer.h"
#include "LogCheck.h"
#include "client/ClientTexts.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "platform/IniFile.h"
#include "platform/Lock.h"
#include "platform/RegionalSettings.h"
#include "support/ScriptedPeer.h"
#include "support/ServiceHarness.h"

using namespace testing_support;

// The installed service polling without a pause against three data servers that misbehave at
// random, while device lists and password overrides come and go.
namespace {

constexpr unsigned kPollsWanted = 200;
constexpr DWORD kSoakLimitMs = 300000;
// The stop's wait hint, beyond the one 500 ms wait of the exchange that is running.
constexpr DWORD kStopLimitMs = 5000 + 500;
constexpr DWORD kGrowEveryMs = 600;
constexpr DWORD kDbfChangeEveryMs = 1500;
constexpr DWORD kOverrideChangeEveryMs = 2700;

// Each connection draws its fault from this mix, by weight. A stall holds the poll until the next
// change of the DBF folder ends the client, so stalls are rare; the other faults cost no waiting.
std::string FaultMix() {
    const std::pair<const char*, int> weights[] = {{"none", 12},  {"close-after", 8}, {"length", 4},
                                                   {"table", 4},  {"slow", 2},        {"refuse", 4},
                                                   {"stall-after", 1}, {"stall", 1}};
    std::string mix;
    for (const auto& [kind, weight] : weights) {
        for (int i = 0; i < weight; ++i) mix += (mix.empty() ? "" : "+") + std::string(kind);
    }
    return mix;
}

constexpr int kCommon = -1;

struct ListedDevice {
    std::uint32_t Serial;
    int Server;    // the server folder whose list holds it, or kCommon
    bool Churned;  // in a list file that comes and goes; the others are always listed
};

constexpr ListedDevice kDevices[] = {
    {100001, 0, false}, {100002, 0, false}, {200001, 1, false}, {300001, 2, false},
    {500001, kCommon, false}, {400001, kCommon, false}, {110001, 0, true}, {220001, 1, true},
    {330001, 2, true},  {550001, kCommon, true},
};
// Listed with a password the servers refuse; the override file gives the right one.
constexpr std::uint32_t kOverriddenSerial = 400001;
constexpr char kServersPassword[] = "right";

std::string SevenDigits(std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%07u", serial);
    return text;
}

bool TryWriteFile(const std::string& path, const std::string& bytes) {
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The names that a folder search gives for the pattern and attribute mask, sorted.
std::vector<std::string> SortedNames(const std::string& pattern, DWORD mask) {
    std::vector<std::string> names;
    platform::FileSearch search;
    platform::TSearchRec found;
    for (bool more = search.FindFirst(pattern, mask, found); more; more = search.FindNext(found)) {
        if ((found.Attr & platform::faDirectory) == (mask & platform::faDirectory) && found.Name[0] != '.') {
            names.push_back(found.Name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

constexpr DWORD kFilesMask = 0x2F;  // every file, whatever its attributes, and no folders

// Relative paths "<serial>\<serial>-YYMMDD.bin" of every day file below a store root.
std::vector<std::string> DayFilesBelow(const std::string& root) {
    std::vector<std::string> files;
    for (const std::string& folder : SortedNames(root + "\\*", platform::faDirectory)) {
        for (const std::string& day : SortedNames(root + "\\" + folder + "\\*.bin", kFilesMask)) {
            files.push_back(folder + "\\" + day);
        }
    }
    return files;
}

// The store that all three servers serve, as replicas of one another. It only grows: at the
// newest day of a device, or by a next day, so what a client once fetched stays a prefix.
class ServedStore {
public:
    explicit ServedStore(std::string root) : root_(std::move(root)) {}

    const std::string& Root() const { return root_; }

    void AddDevice(std::uint32_t serial) {
        platform::ForceDirectories(root_ + "\\" + SevenDigits(serial));
        newestDay_[serial] = 1;
        Append(serial, 5000 + random_() % 30000);
        ++newestDay_[serial];
        Append(serial, 5000 + random_() % 30000);
    }

    void SetPassword(std::uint32_t serial, const std::string& password) {
        WriteFileBytes(root_ + "\\" + SevenDigits(serial) + "\\password", password);
    }

    void GrowOne() {
        auto device = newestDay_.begin();
        std::advance(device, random_() % newestDay_.size());
        if (random_() % 6 == 0 && device->second < 28) ++device->second;
        Append(device->first, 1 + random_() % 16384);
    }

    std::uint64_t Appended() const { return appended_; }

private:
    void Append(std::uint32_t serial, std::size_t count) {
        char name[32];
        std::snprintf(name, sizeof name, "-2401%02u.bin", newestDay_[serial]);
        const std::string path = root_ + "\\" + SevenDigits(serial) + "\\" + SevenDigits(serial) + name;
        std::string bytes(count, '\0');
        for (char& b : bytes) b = static_cast<char>(random_());
        // The servers may be reading the file meanwhile.
        platform::KernelHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(count), &written, nullptr) &&
                    written == count)
            << path;
        appended_ += count;
    }

    std::string root_;
    std::mt19937 random_{20240101};
    std::map<std::uint32_t, unsigned> newestDay_;  // day of January 2024
    std::uint64_t appended_ = 0;
};

// The DBF tree and the passwords folder of the service: the lists that always stand, and the
// ones that come and go.
class ServiceFolders {
public:
    ServiceFolders(std::string serviceFolder, std::vector<std::uint16_t> ports, std::uint16_t deadPort)
        : dbf_(serviceFolder + "\\DBF"), passwords_(serviceFolder + "\\Passwords"), ports_(std::move(ports)),
          deadPort_(deadPort) {}

    std::string ServerFolder(int server) const {
        return dbf_ + "\\127.0.0.1-" + std::to_string(server == kDead ? deadPort_ : ports_.at(server));
    }

    void Create() {
        platform::ForceDirectories(passwords_);
        for (int server = 0; server < static_cast<int>(ports_.size()); ++server) {
            platform::ForceDirectories(ServerFolder(server));
            WriteFileBytes(ServerFolder(server) + "\\devices.vmd", ListText(server, false));
        }
        WriteFileBytes(dbf_ + "\\common.vmd", ListText(kCommon, false));
        for (int place = kCommon; place < static_cast<int>(ports_.size()); ++place) wanted_[place] = true;
        wantOverride_ = true;
        Apply();
    }

    // The next of: the extra list of each server folder, the common extra list, the dead server.
    void ChangeDbf() {
        const int place = static_cast<int>(step_++ % (ports_.size() + 2)) - 1;
        if (place == static_cast<int>(ports_.size())) {
            wantDead_ = !wantDead_;
        } else {
            wanted_[place] = !wanted_[place];
        }
        Apply();
    }

    void ChangeOverride() {
        wantOverride_ = !wantOverride_;
        Apply();
    }

    // Every list and the override in place, the dead server gone: all devices can be fetched.
    void Settle() {
        for (auto& entry : wanted_) entry.second = true;
        wantOverride_ = true;
        wantDead_ = false;
        Apply();
    }

    // Waits until the settled state stands, trying again what was refused.
    bool AwaitSettled() {
        for (DWORD waited = 0;; waited += 100) {
            Apply();
            const bool settled = !PathExists(ServerFolder(kDead)) && PathExists(OverridePath()) &&
                                 std::all_of(wanted_.begin(), wanted_.end(),
                                             [&](const auto& entry) { return PathExists(ExtraPath(entry.first)); });
            if (settled || waited >= 5000) return settled;
            ::Sleep(100);
        }
    }

    unsigned Changes() const { return changes_; }

private:
    static constexpr int kDead = 1000;

    std::string ListText(int place, bool churned) const {
        std::string text;
        for (const ListedDevice& device : kDevices) {
            if (device.Server != place || device.Churned != churned) continue;
            const char* password = device.Serial == kOverriddenSerial ? "wrong" : "pass";
            text += std::to_string(device.Serial) + ": PASSWORD=" + password + ";\r\n";
        }
        return text;
    }

    std::string ExtraPath(int place) const {
        return (place == kCommon ? dbf_ : ServerFolder(place)) + "\\extra.vmd";
    }
    std::string OverridePath() const { return passwords_ + "\\" + SevenDigits(kOverriddenSerial) + ".psw"; }

    // What the service has open for a moment may refuse a change; it is tried again next time.
    void Apply() {
        for (const auto& [place, wanted] : wanted_) Ensure(ExtraPath(place), wanted, ListText(place, true));
        Ensure(OverridePath(), wantOverride_, kServersPassword);
        const std::string dead = ServerFolder(kDead);
        if (wantDead_ != PathExists(dead)) {
            if (wantDead_ ? ::CreateDirectoryA(dead.c_str(), nullptr) : ::RemoveDirectoryA(dead.c_str())) ++changes_;
        }
    }

    void Ensure(const std::string& path, bool present, const std::string& text) {
        if (present == PathExists(path)) return;
        if (present ? TryWriteFile(path, text) : ::DeleteFileA(path.c_str()) != FALSE) ++changes_;
    }

    std::string dbf_;
    std::string passwords_;
    std::vector<std::uint16_t> ports_;
    std::uint16_t deadPort_;
    std::map<int, bool> wanted_;
    bool wantOverride_ = false;
    bool wantDead_ = false;
    unsigned step_ = 0;
    unsigned changes_ = 0;
};

// What the whole log says, read back after the service has stopped.
struct LogSummary {
    std::vector<std::string> Texts;
    std::map<std::string, std::uint64_t> BlockBytes;  // by "<serial>\<serial>-YYMMDD.bin"
    std::map<std::string, unsigned> Outcomes;         // failure texts and "Нет новых данных"
    unsigned Polls = 0;
    unsigned Blocks = 0;
    unsigned Rebuilds = 0;
};

// Every line whole and stamped, every text one the service writes, polls never overlapping
// one another or a rebuild of the server list.
LogSummary ReadCheckedLog(const std::string& serviceFolder, const std::set<std::uint16_t>& ports) {
    LogSummary summary;
    // One file a day; the names sort by date.
    const std::vector<std::string> names = SortedNames(serviceFolder + "\\Logs\\RecieveData_*.log", kFilesMask);
    EXPECT_FALSE(names.empty());

    const std::set<std::string> outcomes = {
        ClientTexts::kNoNewData,         ClientTexts::kServerConnectFailed, ClientTexts::kSendFailed,
        ClientTexts::kServerNotAnswering, ClientTexts::kBadReplyHeader,    ClientTexts::kBadReplyLength,
        ClientTexts::kSaveFailed,         ClientTexts::kReceiveFailed};
    std::set<std::string> serverLines;
    for (std::uint16_t port : ports) serverLines.insert("Запрос данных с сервера 127.0.0.1:" + std::to_string(port));
    const std::string separator = platform::ThousandSeparator();

    bool inPoll = false;
    for (const std::string& name : names) {
        bool whole = false;
        const std::string bytes = ReadFileBytes(serviceFolder + "\\Logs\\" + name);
        const std::vector<std::string> lines = soak::SplitLogLines(bytes, whole);
        EXPECT_TRUE(whole) << name << " does not end every line in CR LF";
        for (const std::string& line : lines) {
            std::string text;
            if (!soak::SplitStampedLine(line, text)) {
                ADD_FAILURE() << "torn or unstamped line in " << name << ": [" << line << "]";
                continue;
            }
            summary.Texts.push_back(text);
            if (text == ClientTexts::kReceptionStarted) {
                EXPECT_FALSE(inPoll) << "a poll began inside another one";
                inPoll = true;
                ++summary.Polls;
            } else if (text == ClientTexts::kReceptionFinished) {
                EXPECT_TRUE(inPoll) << "a poll ended that had not begun";
                inPoll = false;
            } else if (text == "Служба запущена" || text.rfind("Версия исполняемого файла ", 0) == 0 ||
                       text == "Служба остановлена" || text == "Обновление списка серверов" ||
                       text == "Обновление списка серверов завершено") {
                EXPECT_FALSE(inPoll) << "[" << text << "] inside a poll";
                if (text == "Обновление списка серверов") ++summary.Rebuilds;
            } else if (serverLines.count(text) != 0 || outcomes.count(text) != 0) {
                EXPECT_TRUE(inPoll) << "[" << text << "] outside a poll";
                if (outcomes.count(text) != 0) ++summary.Outcomes[text];
            } else if (const auto block = soak::ParseBlockLine(text, separator)) {
                EXPECT_TRUE(inPoll) << "a block line outside a poll";
                const std::string& d = block->Date;
                const std::string serial = SevenDigits(block->Serial);
                summary.BlockBytes[serial + "\\" + serial + "-" + d.substr(4, 2) + d.substr(2, 2) + d.substr(0, 2) +
                                   ".bin"] += block->Bytes;
                ++summary.Blocks;
            } else {
                ADD_FAILURE() << "a text the service does not write here: [" << text << "]";
            }
        }
    }
    EXPECT_FALSE(inPoll) << "the last poll has no end line";
    return summary;
}

class ServiceSoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = std::make_unique<ServedStore>(root_ / "store");
        platform::ForceDirectories(store_->Root());
        for (const ListedDevice& device : kDevices) store_->AddDevice(device.Serial);
        store_->SetPassword(kOverriddenSerial, kServersPassword);

        for (unsigned i = 0; i < 3; ++i) {
            peers::DataServerOptions options;
            options.Root = store_->Root();
            // Replies small enough that what piles up while a device is not listed takes several
            // exchanges.
            options.Limits.MaxBlock = 32 * 1024;
            options.Limits.MaxReply = 96 * 1024;
            options.Log = [this](const std::string& line) { CountFault(line); };
            servers_.push_back(std::make_unique<peers::DataServer>(options));
            ports_.push_back(servers_.back()->Port());
            SetServerFault(*servers_.back(), "random=" + std::to_string(7001 + i) + ",mix=" + FaultMix());
        }
        deadPort_ = testing_support::ScriptedPeer({}).Port();  // nothing listens there any more

        ASSERT_EQ(svc_.Install(), 0u);
        platform::TIniFile ini(svc_.folder + "\\Harvelo.ini");
        ini.WriteInteger("ONLINE", "Period", 0);
        folders_ = std::make_unique<ServiceFolders>(svc_.folder, ports_, deadPort_);
        folders_->Create();
    }

    static void SetServerFault(peers::DataServer& server, const std::string& text) {
        peers::Fault fault;
        std::string error;
        ASSERT_TRUE(peers::ParseFault(text, fault, error)) << error;
        server.SetFault(fault);
    }

    // Tallied from the servers' lines: "connection N: ...; fault <description>; ..." or "refused".
    void CountFault(const std::string& line) {
        std::string kind = "no reply";
        const std::size_t at = line.find("; fault ");
        if (at != std::string::npos) {
            kind = line.substr(at + 8, line.find_first_of("=,;", at + 8) - (at + 8));
        } else if (line.find(": refused") != std::string::npos) {
            kind = "refuse";
        }
        std::lock_guard<platform::TLock> guard(faultsLock_);
        ++faults_[kind];
    }

    unsigned PollsSoFar() const {
        const auto texts = LogTexts(svc_.folder);
        return static_cast<unsigned>(std::count(texts.begin(), texts.end(), ClientTexts::kReceptionStarted));
    }

    DWORD TimedStop() {
        const DWORD asked = ::GetTickCount();
        EXPECT_TRUE(svc_.Stop());
        return ::GetTickCount() - asked;
    }

    std::string LocalPath(const std::string& relative) const { return svc_.folder + "\\Data\\" + relative; }

    // Every local day file is an exact prefix of the served one; returns how many are not yet whole.
    std::size_t CheckPrefixes() const {
        std::size_t short_ = 0;
        for (const std::string& relative : DayFilesBelow(svc_.folder + "\\Data")) {
            const std::string local = ReadFileBytes(LocalPath(relative));
            const std::string served = ReadFileBytesOrEmpty(store_->Root() + "\\" + relative);
            EXPECT_TRUE(local.size() <= served.size() && served.compare(0, local.size(), local) == 0)
                << relative << ": " << local.size() << " local bytes are not a prefix of the " << served.size()
                << " served";
            if (local.size() < served.size()) ++short_;
        }
        return short_;
    }

    std::vector<std::string> MissingOrShort() const {
        std::vector<std::string> missing;
        for (const std::string& relative : DayFilesBelow(store_->Root())) {
            if (ReadFileBytesOrEmpty(LocalPath(relative)) != ReadFileBytes(store_->Root() + "\\" + relative)) {
                missing.push_back(relative);
            }
        }
        return missing;
    }

    // Every block the log tells of is in the store, and nothing else is.
    void ExpectLoggedBlocksMakeTheStore(const LogSummary& log) const {
        for (const std::string& relative : DayFilesBelow(svc_.folder + "\\Data")) {
            const auto logged = log.BlockBytes.find(relative);
            const std::uint64_t bytes = logged == log.BlockBytes.end() ? 0 : logged->second;
            EXPECT_EQ(ReadFileBytes(LocalPath(relative)).size(), bytes) << relative;
        }
        for (const auto& [relative, bytes] : log.BlockBytes) {
            EXPECT_TRUE(PathExists(LocalPath(relative))) << relative << ": " << bytes << " bytes logged";
        }
    }

    // The lists changed under the polls: requests went out with and without every churned
    // device, and with either password of the overridden one.
    void ExpectRequestsFollowedTheLists() const {
        for (const ListedDevice& device : kDevices) {
            if (!device.Churned && device.Serial != kOverriddenSerial) continue;
            std::map<std::string, unsigned> asked;  // by password, or "" for requests without it
            for (const auto& request : servers_.at(device.Server == kCommon ? 0 : device.Server)->Requests()) {
                if (!request.Parsed) continue;
                const auto& entries = request.Message.Entries;
                const auto entry = std::find_if(entries.begin(), entries.end(),
                                                [&](const auto& e) { return e.Serial == device.Serial; });
                ++asked[entry == entries.end() ? "" : entry->Password];
            }
            if (device.Churned) {
                EXPECT_GT(asked[""], 0u) << device.Serial << " was never left out";
                EXPECT_GT(asked["pass    "], 0u) << device.Serial << " was never asked for";
            } else {
                EXPECT_GT(asked["wrong   "], 0u) << "the override was never absent";
                EXPECT_GT(asked[std::string(kServersPassword) + "   "], 0u) << "the override was never used";
            }
        }
    }

    TempFolder root_;
    std::unique_ptr<ServedStore> store_;
    std::vector<std::unique_ptr<peers::DataServer>> servers_;
    std::vector<std::uint16_t> ports_;
    std::uint16_t deadPort_ = 0;
    InstalledService svc_;
    std::unique_ptr<ServiceFolders> folders_;
    platform::TLock faultsLock_;
    std::map<std::string, unsigned> faults_;
};

TEST_F(ServiceSoakTest, TwoHundredPollsAgainstMisbehavingServersWhileTheListsChange) {
    ASSERT_TRUE(svc_.Start());
    const DWORD start = ::GetTickCount();
    DWORD nextGrow = 0, nextDbf = kDbfChangeEveryMs, nextOverride = kOverrideChangeEveryMs, nextCount = 0;
    unsigned polls = 0;
    while (polls < kPollsWanted) {
        const DWORD now = ::GetTickCount() - start;
        ASSERT_LT(now, kSoakLimitMs) << "only " << polls << " polls";
        if (now >= nextGrow) {
            store_->GrowOne();
            nextGrow += kGrowEveryMs;
        }
        if (now >= nextDbf) {
            folders_->ChangeDbf();
            nextDbf += kDbfChangeEveryMs;
        }
        if (now >= nextOverride) {
            folders_->ChangeOverride();
            nextOverride += kOverrideChangeEveryMs;
        }
        if (now >= nextCount) {
            polls = PollsSoFar();
            ASSERT_NE(svc_.State(), static_cast<DWORD>(SERVICE_STOPPED)) << "the service stopped after " << polls
                                                                         << " polls";
            nextCount += 1000;
        }
        ::Sleep(50);
    }
    const DWORD soakTime = ::GetTickCount() - start;
    std::printf("[ measured ] %u polls counted after %lu ms\n", polls, static_cast<unsigned long>(soakTime));

    // With every list in place and every server stalling, the stop meets a client that waits.
    folders_->Settle();
    ASSERT_TRUE(folders_->AwaitSettled());
    ::Sleep(1500);
    for (auto& server : servers_) SetServerFault(*server, "stall");
    const auto inExchange = [&] {
        return std::any_of(servers_.begin(), servers_.end(), [](const auto& server) {
            return server->AcceptedConnections() > server->FinishedConnections();
        });
    };
    ASSERT_TRUE(svc_.WhileRunning(inExchange, 15000)) << "no exchange runs";
    ::Sleep(300);
    const DWORD stopTime = TimedStop();
    EXPECT_LT(stopTime, kStopLimitMs) << "stopping during a stalled exchange";

    const std::set<std::uint16_t> ports(ports_.begin(), ports_.end());
    std::set<std::uint16_t> every = ports;
    every.insert(deadPort_);
    LogSummary soaked = ReadCheckedLog(svc_.folder, every);
    EXPECT_GE(soaked.Polls, kPollsWanted);
    EXPECT_GE(soaked.Rebuilds, 50u) << "the server list was rebuilt again and again meanwhile";
    ExpectRequestsFollowedTheLists();
    EXPECT_EQ(soaked.Outcomes[ClientTexts::kSaveFailed], 0u) << "nobody but the service writes the store";
    const std::size_t shortFiles = CheckPrefixes();
    ExpectLoggedBlocksMakeTheStore(soaked);
    ASSERT_FALSE(soaked.Texts.empty());
    EXPECT_EQ(soaked.Texts.back(), "Служба остановлена");

    // Honest servers again: the next polls complete every day file from where it was cut.
    for (auto& server : servers_) SetServerFault(*server, "none");
    ASSERT_TRUE(svc_.Start());
    const DWORD completing = ::GetTickCount();
    std::vector<std::string> missing = MissingOrShort();
    while (!missing.empty() && ::GetTickCount() - completing < 60000) {
        ASSERT_NE(svc_.State(), static_cast<DWORD>(SERVICE_STOPPED)) << "the service stopped while completing";
        ::Sleep(500);
        missing = MissingOrShort();
    }
    const DWORD completeTime = ::GetTickCount() - completing;
    EXPECT_TRUE(missing.empty()) << missing.size() << " day files not complete, first " << missing.front();
    const DWORD secondStopTime = TimedStop();
    EXPECT_LT(secondStopTime, kStopLimitMs);

    const LogSummary whole = ReadCheckedLog(svc_.folder, every);
    CheckPrefixes();
    ExpectLoggedBlocksMakeTheStore(whole);

    std::printf("[ measured ] %u polls in %lu ms, %u rebuilds of the server list, %u folder changes\n", soaked.Polls,
                static_cast<unsigned long>(soakTime), soaked.Rebuilds, folders_->Changes());
    std::printf("[ measured ] %u blocks logged; %zu of %zu day files short after the soak, all whole %lu ms later\n",
                soaked.Blocks, shortFiles, DayFilesBelow(store_->Root()).size(),
                static_cast<unsigned long>(completeTime));
    std::printf("[ measured ] stop during a stalled exchange %lu ms, stop after the soak %lu ms\n",
                static_cast<unsigned long>(stopTime), static_cast<unsigned long>(secondStopTime));
    std::lock_guard<platform::TLock> guard(faultsLock_);
    for (const auto& [kind, count] : faults_) {
        std::printf("[ measured ] connections with fault %s: %u\n", kind.c_str(), count);
    }
    for (const auto& [text, count] : soaked.Outcomes) std::printf("[ measured ] %s: %u\n", text.c_str(), count);
}

}  // namespace
