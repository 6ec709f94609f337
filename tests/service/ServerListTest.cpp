#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Handle.h"
#include "platform/Thread.h"
#include "service/Harvelo.h"
#include "ServiceFolderFixture.h"

using testing_support::PumpMessagesUntil;

namespace {

// The two lines every completed rebuild leaves in the log, in this order; tests compare Log() with
// them whole.
const std::vector<std::string> kRebuildLines = {"Обновление списка серверов", "Обновление списка серверов завершено"};
// One device line in the accepted form; it shows in dumps as 12345/pw.
const std::string kDevice = "12345: PASSWORD=pw;\r\n";

// Renders a list in its stored order as "[serial/password ...]" with single blanks between
// entries; an empty list gives "[]".
std::string DumpDevices(const TGSMList& devices) {
    std::string text;
    for (const auto& device : devices) {
        if (!text.empty()) text += " ";
        text += std::to_string(device->Serial) + "/" + device->Password;
    }
    return "[" + text + "]";
}

class ServerListTest : public ServiceFolderFixture {
protected:
    // "C[serial/password ...]" for the common list, then each server as "address:port[...]".
    std::string Dump() {
        std::string text = "C" + DumpDevices(service_.CommonList);
        // Servers appear in the order of service_.Servers, so a case with two servers also checks
        // their order.
        for (const auto& server : service_.Servers) {
            text += " " + server->Address + ":" + std::to_string(server->Port) + DumpDevices(server->Devices);
        }
        return text;
    }

    std::string DumpServer(const std::string& address, std::uint16_t port) {
        const TServerEntry* server = service_.FindServerEntry(address, port);
        return server == nullptr ? "<none>" : DumpDevices(server->Devices);
    }

    void Rebuild() { service_.UpdateServerList(); }
};

// ---- Where device lists go, and how deep the scan reaches ----

struct TreeCase {
    // The path uses backslashes and is relative to the DBF folder.
    const char* file;  // below the DBF folder, holding one device
    // The whole Dump() expected after one rebuild.
    const char* dump;
};

class DbfTreeTest : public ServerListTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(DbfTreeTest, DeviceListsFeedTheListOfTheirNearestServerFolder) {
    // The fixture's File creates the intermediate folders; the device line is the same in every
    // case, so only the file's place decides the result.
    File(std::string("DBF\\") + GetParam().file, kDevice);
    Rebuild();
    EXPECT_EQ(Dump(), GetParam().dump) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbfTreeTest,
    ::testing::Values(
        TreeCase{"list.vmd", "C[12345/pw]"}, TreeCase{"a\\b\\list.vmd", "C[12345/pw]"},
        TreeCase{"10.0.0.1-2226\\list.vmd", "C[] 10.0.0.1:2226[12345/pw]"},
        TreeCase{"10.0.0.1-2226\\sub\\list.vmd", "C[] 10.0.0.1:2226[12345/pw]"},
        TreeCase{"10.0.0.1-2226 old\\list.vmd", "C[] 10.0.0.1:2226[12345/pw]"},
        TreeCase{"x\\10.0.0.1-2226\\y\\10.0.0.2-3000\\list.vmd", "C[] 10.0.0.1:2226[] 10.0.0.2:3000[12345/pw]"},
        TreeCase{"Сервера\\1%2s3%4-2226\\list.vmd", "C[] 1%2s3%4:2226[12345/pw]"},
        TreeCase{"A.VMD", "C[12345/pw]"}, TreeCase{"avmd", "C[12345/pw]"}, TreeCase{"vmd", "C[12345/pw]"},
        TreeCase{"list.vmdx", "C[]"}, TreeCase{"list.txt", "C[]"},
        // Depth: folders down to depth 5 are read, so files down to depth 6.
        TreeCase{"1\\2\\3\\4\\5\\deep.vmd", "C[12345/pw]"}, TreeCase{"1\\2\\3\\4\\5\\6\\deeper.vmd", "C[]"},
        TreeCase{"1\\2\\3\\4\\10.0.0.9-2226\\list.vmd", "C[] 10.0.0.9:2226[12345/pw]"},
        TreeCase{"1\\2\\3\\4\\5\\10.0.0.9-2226\\list.vmd", "C[] 10.0.0.9:2226[]"},
        TreeCase{"1\\2\\3\\4\\5\\6\\10.0.0.9-2226\\list.vmd", "C[]"},
        // Folders whose names start with a dot are never searched.
        TreeCase{".hidden\\list.vmd", "C[]"}, TreeCase{"..x\\list.vmd", "C[]"},
        TreeCase{".10.0.0.1-2226\\list.vmd", "C[]"}, TreeCase{"a\\.b\\list.vmd", "C[]"}));

// Hidden and system attributes on folders and on the list file do not keep them out of the scan.
TEST_F(ServerListTest, HiddenAndSystemEntriesAreSearched) {
    File("DBF\\h\\list.vmd", kDevice);
    File("DBF\\10.0.0.1-2226\\hidden.vmd", "23456: PASSWORD=pw;\r\n");
    ASSERT_TRUE(::SetFileAttributesA((root_ / "DBF\\h").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(::SetFileAttributesA((root_ / "DBF\\10.0.0.1-2226").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesA((root_ / "DBF\\10.0.0.1-2226\\hidden.vmd").c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    Rebuild();
    EXPECT_EQ(Dump(), "C[12345/pw] 10.0.0.1:2226[23456/pw]");
}

TEST_F(ServerListTest, OneServerFromTwoFoldersTheLineMetFirstWins) {
    File("DBF\\x\\10.0.0.1-2226\\list.vmd", "12345: PASSWORD=fromX;\r\n");
    File("DBF\\y\\10.0.0.1-2226\\list.vmd", "12345: PASSWORD=fromY;\r\n23456: PASSWORD=onlyY;\r\n");
    // Which folder the enumeration yields first decides whose line for 12345 is met first, so the
    // expectation follows FirstFound. 23456 exists only in y and is kept either way.
    const std::string first = FirstFound("DBF", "x", "y");
    Rebuild();
    ASSERT_EQ(service_.Servers.size(), 1u);
    EXPECT_EQ(DumpServer("10.0.0.1", 2226), first == "x" ? "[12345/fromX 23456/onlyY]" : "[12345/fromY 23456/onlyY]");
}

TEST_F(ServerListTest, APortWithALeadingZeroIsTheSameServerAnAddressWithOneIsNot) {
    File("DBF\\10.0.0.1-02226\\a.vmd", "11111: PASSWORD=a;\r\n");
    File("DBF\\10.0.0.1-2226\\b.vmd", "22222: PASSWORD=b;\r\n");
    File("DBF\\010.0.0.1-2226\\c.vmd", "33333: PASSWORD=c;\r\n");
    Rebuild();
    EXPECT_EQ(service_.Servers.size(), 2u);
    EXPECT_EQ(DumpServer("10.0.0.1", 2226), "[11111/a 22222/b]");
    EXPECT_EQ(DumpServer("010.0.0.1", 2226), "[33333/c]");
}

TEST_F(ServerListTest, TwoFilesOfOneListTheFileMetFirstWins) {
    File("DBF\\a.vmd", "12345: PASSWORD=fromA;\r\n");
    File("DBF\\b.vmd", "12345: PASSWORD=fromB;\r\n");
    // Both files hold serial 12345, and the one enumerated first supplies its password.
    const std::string first = FirstFound("DBF", "a.vmd", "b.vmd");
    Rebuild();
    EXPECT_EQ(Dump(), first == "a.vmd" ? "C[12345/fromA]" : "C[12345/fromB]");
}

// ---- The lines of a device-list file ----

TEST_F(ServerListTest, LinesAreTakenInReadingOrderAndTheFirstForASerialWins) {
    // Traced through the expected dump, 0009999 and 00999 (below 10000) are dropped. The second
    // 10000, the empty line and "junk" are dropped too, as are lowercase "password" and a blank
    // before the colon. "0012345" is read as 12345, even without a final line end.
    File("DBF\\list.vmd",
         "10000: PASSWORD=low;\r\n"
         "9999999: PASSWORD=high;\r\n"
         "0009999: PASSWORD=below;\r\n"
         "00999: PASSWORD=x;\r\n"
         "10000: PASSWORD=second;\r\n"
         "\r\n"
         "junk\r\n"
         "12345: password=abc;\r\n"
         "23456 : PASSWORD=abc;\r\n"
         "0012345: PASSWORD=lead;");
    // The file order here is 30000, 10000, 20000, but the dump expects 10000, 20000, 30000.
    File("DBF\\10.0.0.1-2226\\list.vmd", "30000: PASSWORD=c;\r\n10000: PASSWORD=a;\r\n20000: PASSWORD=b;\r\n");
    Rebuild();
    EXPECT_EQ(Dump(), "C[10000/low 9999999/high 12345/lead] 10.0.0.1:2226[10000/a 20000/b 30000/c]")
        << "the common list keeps its reading order, a server's list is sorted";
}

TEST_F(ServerListTest, LongLinesAreReadAsPiecesOfFiftyBytes) {
    // The first line's 50 '#' fill one piece, so the next piece starts at "12345:" and parses.
    // "23456: PASSWORD=long;" is 21 bytes plus 40 blanks, so the device text fits in the first
    // piece. "34567:" plus 45 blanks is 51 bytes, so PASSWORD falls into the second piece, and
    // neither piece is a whole device line.
    File("DBF\\list.vmd", std::string(50, '#') + "12345: PASSWORD=piece;\r\n" +          // the second piece
                              "23456: PASSWORD=long;" + std::string(40, ' ') + "\r\n" +  // all in the first
                              "34567:" + std::string(45, ' ') + "PASSWORD=cut;\r\n");    // cut before its end
    Rebuild();
    EXPECT_EQ(Dump(), "C[12345/piece 23456/long]");
}

struct LineEndCase {
    const char* name;
    const char* end;
};

class LineEndTest : public ServerListTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEndTest, EveryLineEndFormGivesTheSameDevices) {
    const std::string end = GetParam().end;
    // The doubled end adds an empty line in the middle, and the last line has no end; both must be
    // harmless in every form.
    File("DBF\\list.vmd", "10001: PASSWORD=a;" + end + "10002: PASSWORD=b;" + end + end + "10003: PASSWORD=c;");
    Rebuild();
    EXPECT_EQ(Dump(), "C[10001/a 10002/b 10003/c]") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEndTest,
                         ::testing::Values(LineEndCase{"CR LF", "\r\n"}, LineEndCase{"LF", "\n"},
                                           LineEndCase{"CR", "\r"}, LineEndCase{"LF CR", "\n\r"}));

TEST_F(ServerListTest, ALineEndsAtItsFirstZeroByte) {
    // The first string's length of 26 stops after "\r", so its "\n" never enters the file. The
    // following "\0" then starts the 23456 line, which therefore ends at once and is empty. The
    // third line is cut at "a", before its ";", so only 12345 survives.
    File("DBF\\list.vmd", std::string("12345: PASSWORD=abc;\0junk\r\n", 26) + std::string("\0", 1) +
                              "23456: PASSWORD=abc;\r\n" + std::string("34567: PASSWORD=a\0bc;\r\n", 23));
    Rebuild();
    EXPECT_EQ(Dump(), "C[12345/abc]");
}

TEST_F(ServerListTest, ABinaryFileGivesOnlyItsLinesOfTheDeviceForm) {
    std::string bytes;
    // A fixed seed makes the generator give the same 200000 bytes on every run, each taken from
    // the top 8 bits of the state.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 24);
        // The device line is inserted with an LF on each side, so it stands as a line of its own
        // amid the random bytes.
        if (i == 100000) bytes += "\n45678: PASSWORD=bin;\n";
    }
    File("DBF\\binary.vmd", bytes);
    Rebuild();
    EXPECT_EQ(Dump(), "C[45678/bin]");
}

TEST_F(ServerListTest, AFileThatAnotherProgramWritesIsNotRead) {
    File("DBF\\written.vmd", "12345: PASSWORD=w;\r\n");
    File("DBF\\read.vmd", "23456: PASSWORD=r;\r\n");
    // The writer handle stays open through the whole rebuild, so written.vmd's device is left out.
    // The reader handle only reads and shares reading, and read.vmd's device is still taken.
    platform::KernelHandle writer(::CreateFileA((root_ / "DBF\\written.vmd").c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    platform::KernelHandle reader(::CreateFileA((root_ / "DBF\\read.vmd").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(reader);
    Rebuild();
    EXPECT_EQ(Dump(), "C[23456/r]");
}

// ---- The rebuild as a whole and Devices.txt ----

TEST_F(ServerListTest, AnEmptyDbfFolderGivesEmptyListsAndTheOneLineReport) {
    Rebuild();
    EXPECT_EQ(Dump(), "C[]");
    EXPECT_EQ(Read("Devices.txt"), "Общий список пуст\r\n");
    EXPECT_EQ(Log(), kRebuildLines);
    EXPECT_FALSE(service_.UpdatingServers);
}

TEST_F(ServerListTest, AMissingDbfFolderGivesEmptyListsAndIsNotMade) {
    // Removes the DBF folder the fixture made; the rebuild must neither fail nor recreate it.
    ASSERT_TRUE(::RemoveDirectoryA((root_ / "DBF").c_str()));
    Rebuild();
    EXPECT_EQ(Dump(), "C[]");
    EXPECT_EQ(Read("Devices.txt"), "Общий список пуст\r\n");
    EXPECT_FALSE(Exists("DBF"));
}

TEST_F(ServerListTest, TheReportHoldsTheCommonListAndEveryServerByteForByte) {
    File("DBF\\list.vmd", "12345: PASSWORD=a;\r\n10001: PASSWORD=b;\r\n");
    File("DBF\\1%2s3%4-2226\\list.vmd", "30000: PASSWORD=c;\r\n20000: PASSWORD=d;\r\n");
    Rebuild();
    const std::string report = Read("Devices.txt");
    // Serials are written as seven zero-padded digits. The common list keeps its reading order
    // (12345, 10001), while the server list is sorted (20000, 30000).
    EXPECT_EQ(report, "Общий список\r\n\t0012345\r\n\t0010001\r\nСервер 1%2s3%4:2226\r\n\t0020000\r\n\t0030000\r\n");
    EXPECT_NE(::GetFileAttributesA((root_ / "Devices.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    // The example of one common device and an empty server folder, with the Latin "C".
    ASSERT_TRUE(::DeleteFileA((root_ / "DBF\\1%2s3%4-2226\\list.vmd").c_str()));
    ASSERT_TRUE(::RemoveDirectoryA((root_ / "DBF\\1%2s3%4-2226").c_str()));
    File("DBF\\list.vmd", "12345: PASSWORD=a;\r\n");
    Folder("DBF\\10.0.0.1-2226");
    // This second rebuild has to overwrite the read-only report left by the first.
    Rebuild();
    EXPECT_EQ(Read("Devices.txt"), "Общий список\r\n\t0012345\r\nСервер 10.0.0.1:2226\r\n\x43писок сервера пуст\r\n");
    EXPECT_NE(::GetFileAttributesA((root_ / "Devices.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
        << "rewritten over the read-only report and read-only again";
}

// The scan reaches a server folder at the sixth level but does not read it.
TEST_F(ServerListTest, AServerFolderAtTheSixthLevelIsReportedWithTheDevicesOfItsOtherFolders) {
    // At this depth the server folder is reached and reported, but its file is not read, so its
    // list shows as empty.
    File("DBF\\1\\2\\3\\4\\5\\10.0.0.9-2226\\list.vmd", kDevice);
    Rebuild();
    EXPECT_EQ(Read("Devices.txt"), "Общий список пуст\r\nСервер 10.0.0.9:2226\r\n\x43писок сервера пуст\r\n");

    // A folder for the same server at the top level supplies that server's devices.
    File("DBF\\10.0.0.9-2226\\list.vmd", "23456: PASSWORD=pw;\r\n");
    Rebuild();
    EXPECT_EQ(Read("Devices.txt"), "Общий список пуст\r\nСервер 10.0.0.9:2226\r\n\t0023456\r\n");
}

TEST_F(ServerListTest, ARebuildReplacesTheOldListsAndStillLogsWhenTheReportCannotBeMade) {
    // Old entries are put in first to show that the rebuild discards them rather than merging.
    service_.CommonList.push_back(std::make_unique<TGSMEntry>(99999, "old"));
    service_.Servers.push_back(std::make_unique<TServerEntry>("9.9.9.9", 9));
    File("DBF\\list.vmd", kDevice);
    // A folder named Devices.txt keeps the report from being written. The lists, the log lines and
    // the cleared UpdatingServers flag must all still result.
    Folder("Devices.txt");
    Rebuild();
    EXPECT_EQ(Dump(), "C[12345/pw]");
    EXPECT_EQ(Log(), kRebuildLines);
    EXPECT_FALSE(service_.UpdatingServers);
}

// ---- The rebuild and the download client ----

// Stands in for the download client: runs a body of the test's own on its thread.
class StandInClient : public platform::TThread {
public:
    explicit StandInClient(std::function<void(StandInClient&)> body) : body_(std::move(body)) {}
    // The given function goes through Synchronize, so it runs on the main thread while the rebuild
    // waits there, not on the client's own thread.
    void Step(const std::function<void()>& step) { Synchronize(step); }

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(StandInClient&)> body_;
};

// Polls every 5 ms and returns false once timeoutMs has passed. The unsigned DWORD subtraction
// keeps the elapsed time right across a GetTickCount wrap.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(5);
    }
    return true;
}

class ClientWaitTest : public ServerListTest {
protected:
    // Pumping messages lets any pending Step run, so a client blocked in Synchronize can reach its
    // end before the service object is destroyed.
    ~ClientWaitTest() override {
        // A client still running must end before the service object goes.
        PumpMessagesUntil([this] { return ClientRuns() == false; }, 10000);
    }

    // Started as the poll scheduler starts the real client, with its termination handler.
    void StartClient(std::function<void(StandInClient&)> body, std::function<void()> onTerminate = {}) {
        ::ResetEvent(service_.ClientDoneEvent.get());
        auto* client = new StandInClient(std::move(body));
        // The test never deletes the client object itself.
        client->SetFreeOnTerminate(true);
        // The test's handler runs before ClientDoneEvent is signalled. This lets logAtTermination_
        // record the log as it stands before the waiting rebuild resumes.
        client->OnTerminate = [this, onTerminate](platform::TThread*) {
            if (onTerminate) onTerminate();
            ::SetEvent(service_.ClientDoneEvent.get());
            std::lock_guard<platform::TLock> guard(service_.StateLock);
            ActiveClientThread = nullptr;
        };
        {
            // The pointer is set under StateLock before Start, so the rebuild finds the client
            // running from its first moment.
            std::lock_guard<platform::TLock> guard(service_.StateLock);
            ActiveClientThread = client;
        }
        client->Start();
    }

    bool ClientRuns() {
        std::lock_guard<platform::TLock> guard(service_.StateLock);
        return ActiveClientThread != nullptr;
    }

    void Stop() {
        service_.Controller(SERVICE_CONTROL_STOP);
        // Processes the queued stop request once, with false, so Terminated() can be checked right
        // after.
        service_.ServiceThread().ProcessRequests(false);
        ASSERT_TRUE(service_.Terminated());
    }

    // What the client's steps saw; members, so that a client outliving a failed test finds them.
    bool askedToTerminate_ = false;
    bool stepRan_ = false;
    std::vector<std::string> logAtStep_{"<not run>"};
    std::vector<std::string> logAtTermination_{"<not run>"};
    std::string nestedDump_ = "<not run>";
    std::vector<std::string> nestedLog_{"<not run>"};
    bool nestedReport_ = true;
};

TEST_F(ClientWaitTest, ARebuildStartsOnlyOnceTheClientHasFinished) {
    File("DBF\\list.vmd", kDevice);
    StartClient(
        [this](StandInClient& self) {
            // askedToTerminate_ records whether the rebuild asked the client to terminate within
            // 10 s; the sleep then keeps the client busy after that request.
            askedToTerminate_ = WaitUntil([&self] { return self.Terminated(); }, 10000);
            ::Sleep(250);  // finishing its exchange
            self.Step([this] {
                stepRan_ = true;
                logAtStep_ = Log();
            });
        },
        [this] { logAtTermination_ = Log(); });
    Rebuild();
    EXPECT_TRUE(askedToTerminate_);
    EXPECT_TRUE(stepRan_) << "the client's main-thread step ran during the wait";
    // An empty log at the step, and again at termination, shows that the rebuild had not started
    // its own work while the client was still running.
    EXPECT_TRUE(logAtStep_.empty());
    EXPECT_TRUE(logAtTermination_.empty());
    EXPECT_FALSE(ClientRuns());
    EXPECT_EQ(Log(), kRebuildLines);
    EXPECT_EQ(Dump(), "C[12345/pw]");
    EXPECT_FALSE(service_.UpdatingServers);
}

TEST_F(ClientWaitTest, ASecondRebuildAskedForMeanwhileReturnsAtOnce) {
    service_.CommonList.push_back(std::make_unique<TGSMEntry>(99999, "old"));
    File("DBF\\list.vmd", kDevice);
    StartClient([this](StandInClient& self) {
        WaitUntil([&self] { return self.Terminated(); }, 10000);
        // As DirTimerTimer would, from a step that the wait dispatches.
        self.Step([this] {
            // This nested rebuild comes while the outer one waits. It must return at once, leaving
            // the old list, no log lines and no report.
            Rebuild();
            nestedDump_ = Dump();
            nestedLog_ = Log();
            nestedReport_ = Exists("Devices.txt");
        });
    });
    Rebuild();
    EXPECT_EQ(nestedDump_, "C[99999/old]");
    EXPECT_TRUE(nestedLog_.empty());
    EXPECT_FALSE(nestedReport_);
    EXPECT_EQ(Dump(), "C[12345/pw]");
    EXPECT_EQ(Log(), kRebuildLines);
}

TEST_F(ClientWaitTest, AStopDuringTheWaitGivesTheRebuildUp) {
    service_.AttachServiceThread();
    service_.CommonList.push_back(std::make_unique<TGSMEntry>(99999, "old"));
    File("DBF\\list.vmd", kDevice);
    StartClient([this](StandInClient& self) {
        WaitUntil([&self] { return self.Terminated(); }, 10000);
        // Stops the service from the main thread during the rebuild's wait. The client then lives
        // on for 100 ms, so the rebuild is still waiting when the stop lands.
        self.Step([this] { Stop(); });
        ::Sleep(100);
    });
    Rebuild();
    EXPECT_EQ(Dump(), "C[99999/old]");
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(Exists("Devices.txt"));
    // UpdatingServers stays set after the abandoned rebuild, and the later rebuild below changes
    // nothing.
    EXPECT_TRUE(service_.UpdatingServers);
    EXPECT_TRUE(PumpMessagesUntil([this] { return !ClientRuns(); }, 10000));
    Rebuild();
    EXPECT_EQ(Dump(), "C[99999/old]") << "no later rebuild runs";
}

TEST_F(ClientWaitTest, ARebuildWhileTheServiceStopsChangesNothing) {
    service_.AttachServiceThread();
    // Stops the service before any rebuild; the rebuild that follows must leave the old list and
    // write neither log nor report.
    Stop();
    service_.CommonList.push_back(std::make_unique<TGSMEntry>(99999, "old"));
    File("DBF\\list.vmd", kDevice);
    Rebuild();
    EXPECT_EQ(Dump(), "C[99999/old]");
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(Exists("Devices.txt"));
    EXPECT_TRUE(service_.UpdatingServers);
}

}  // namespace
