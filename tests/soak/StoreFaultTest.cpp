#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "PollFixture.h"
#include "client/ClientTexts.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "platform/SystemErrorText.h"
#include "support/Facilities.h"
#include "support/ServiceHarness.h"

using testing_support::PathExists;
using testing_support::ReadFileBytes;

// Whole polls whose blocks meet a store that cannot take them: day files that others hold open or
// that refuse writing, a drive whose medium is missing, a drive that is full. The blocks are
// refused with the fixed texts, what is stored stays as it was, and the next poll that can write
// carries on from there.
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint32_t kHeld = 12345;
constexpr std::uint32_t kOther = 20005;
constexpr char kDay[] = "0012345-240115.bin";
constexpr char kOtherDay[] = "0020005-240115.bin";
constexpr char kDate[] = "150124";
constexpr char kSaveFailed[] = "Ошибки при сохранении данных";

std::string Ask(const TServerEntry& server) {
    return "Запрос данных с сервера " + server.Address + ":" + std::to_string(server.Port);
}

// The reply to a request for both devices: header, two table entries, then kHeld's block.
constexpr unsigned kHeldBlockOffset = 10 + 2 * 24;

// Two devices on one server; the store holds the first part of each day.
class StoreFaultTest : public PollFixture {
protected:
    void SetUp() override {
        AddDataServer({kHeld, kOther});
        PutServerFile(0, kHeld, kDay, Served());
        PutServerFile(0, kOther, kOtherDay, OtherServed());
    }

    static std::string Served() { return Pattern(3000, 1); }
    static std::string OtherServed() { return Pattern(800, 2); }

    void StoreFirstParts() {
        PutLocalFile(kHeld, kDay, Served().substr(0, 1000));
        PutLocalFile(kOther, kOtherDay, OtherServed().substr(0, 500));
    }

    std::string HeldPath() const { return service_.DataFolder + "\\0012345\\" + kDay; }

    void QueueFault(const std::string& text) {
        peers::Fault fault;
        std::string error;
        ASSERT_TRUE(peers::ParseFault(text, fault, error)) << error;
        servers_[0]->QueueFault(fault);
    }

    // The lines of the polls since the last call.
    Lines NewLog() {
        const Lines log = Log();
        Lines fresh(log.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, log.size())), log.end());
        seen_ = log.size();
        return fresh;
    }

    // The lines of one poll of the server whose exchange logs `between`.
    Lines Expected(const Lines& between) const {
        Lines lines{ClientTexts::kReceptionStarted, Ask(*service_.Servers[0])};
        lines.insert(lines.end(), between.begin(), between.end());
        lines.push_back(ClientTexts::kReceptionFinished);
        return lines;
    }

    std::size_t seen_ = 0;
};

// Something else has the day file open while the reply comes in.
struct Holder {
    const char* Name;
    DWORD Access;
    DWORD Share;
    bool InAnotherProcess;
    bool Refuses;
};

void PrintTo(const Holder& holder, std::ostream* out) {
    *out << holder.Name;
}

// Holds a file open in another process, as another program writing it would, until it is ended.
// The holder sets an event once it has the file; learning it by opening the file here would
// compete with the holder's own open, which a sharing violation can then refuse.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::string& path) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        held_.reset(::CreateEventA(&inherited, TRUE, FALSE, nullptr));
        if (!held_) return;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::string line = "\"" + testing_support::ProgramFolder() + "\\soak_hold_file.exe\" \"" + path + "\" " +
                           std::to_string(reinterpret_cast<ULONG_PTR>(held_.get()));
        if (::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            process_.reset(process.hProcess);
            ::CloseHandle(process.hThread);
        }
    }
    ~HoldingProcess() {
        if (!process_) return;
        ::TerminateProcess(process_.get(), 0);
        ::WaitForSingleObject(process_.get(), 10000);
    }

    // Success once the holder has the file; failure, with its exit code, as soon as it has ended
    // without it. The time-out only keeps a holder that hangs from hanging the test.
    ::testing::AssertionResult Holds() const {
        if (!process_) return ::testing::AssertionFailure() << "the holder did not start";
        const HANDLE handles[] = {held_.get(), process_.get()};
        const DWORD started = ::GetTickCount();
        for (;;) {
            const DWORD elapsed = ::GetTickCount() - started;
            if (elapsed >= kHoldingTimeoutMs) {
                return ::testing::AssertionFailure() << "the holder neither held the file nor ended within "
                                                     << kHoldingTimeoutMs << " ms";
            }
            const DWORD woken =
                ::MsgWaitForMultipleObjects(2, handles, FALSE, kHoldingTimeoutMs - elapsed, QS_ALLINPUT);
            if (woken == WAIT_OBJECT_0) return ::testing::AssertionSuccess();
            if (woken == WAIT_OBJECT_0 + 1) {
                DWORD code = 0;
                ::GetExitCodeProcess(process_.get(), &code);
                return ::testing::AssertionFailure() << "the holder ended with " << code << " ("
                                                     << platform::SystemErrorText(code) << ") before it held the file";
            }
            if (woken == WAIT_FAILED) {
                return ::testing::AssertionFailure() << "cannot wait for the holder: error " << ::GetLastError();
            }
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
        }
    }

private:
    static constexpr DWORD kHoldingTimeoutMs = 30000;

    platform::KernelHandle held_;
    platform::KernelHandle process_;
};

class HeldDayFileTest : public StoreFaultTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(HeldDayFileTest, RefusesTheBlocksOfThatFileOnlyAndCarriesOnOnceItIsFree) {
    const Holder& holder = GetParam();
    StoreFirstParts();
    {
        platform::KernelHandle handle;
        std::unique_ptr<HoldingProcess> process;
        if (holder.InAnotherProcess) {
            process = std::make_unique<HoldingProcess>(HeldPath());
            ASSERT_TRUE(process->Holds());
        } else {
            handle.reset(::CreateFileA(HeldPath().c_str(), holder.Access, holder.Share, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(handle);
        }
        Poll();
    }
    if (holder.Refuses) {
        EXPECT_EQ(NewLog(), Expected({BlockLine(kOther, kDate, 300), kSaveFailed}));
        EXPECT_EQ(LocalFile(kHeld, kDay), Served().substr(0, 1000)) << "what was stored stays as it was";
        Poll();
        EXPECT_EQ(NewLog(), Expected({BlockLine(kHeld, kDate, 2000)}));
    } else {
        EXPECT_EQ(NewLog(), Expected({BlockLine(kHeld, kDate, 2000), BlockLine(kOther, kDate, 300)}));
    }
    EXPECT_EQ(LocalFile(kHeld, kDay), Served());
    EXPECT_EQ(LocalFile(kOther, kOtherDay), OtherServed());
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldDayFileTest,
    ::testing::Values(Holder{"a reader that shares only reading", GENERIC_READ, FILE_SHARE_READ, false, true},
                      Holder{"a writer that shares writing too", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             false, true},
                      Holder{"a writer that shares nothing", GENERIC_READ | GENERIC_WRITE, 0, false, true},
                      Holder{"another program writing it", 0, 0, true, true},
                      Holder{"a reader that lets others write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             false, false}));

TEST_F(StoreFaultTest, AReplyCutInsideAHeldFilesBlockLogsTheFailedFinalWriteFirst) {
    StoreFirstParts();
    QueueFault("close-after=" + std::to_string(kHeldBlockOffset + 700));
    {
        platform::KernelHandle reader(
            ::CreateFileA(HeldPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(reader);
        Poll();
    }
    EXPECT_EQ(NewLog(), Expected({kSaveFailed, ClientTexts::kReceiveFailed}));
    EXPECT_EQ(LocalFile(kHeld, kDay), Served().substr(0, 1000));
    EXPECT_EQ(LocalFile(kOther, kOtherDay), OtherServed().substr(0, 500)) << "nothing after the cut is written";

    Poll();
    EXPECT_EQ(LocalFile(kHeld, kDay), Served());
    EXPECT_EQ(LocalFile(kOther, kOtherDay), OtherServed());
}

// The path as the system beneath Wine sees it, or empty elsewhere.
std::string UnixPath(const std::string& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return {};
    std::wstring wide(path.size() + 1, L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1));
    char* unix = convert(wide.c_str());
    if (unix == nullptr) return {};
    std::string text = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return text;
}

// 0 when the file opens for writing as the client opens it, else the error.
DWORD OpenForWritingError(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(file);
    return 0;
}

// Under Wine run as root the read-only attribute refuses nobody: the file's mode loses its write
// bits, which root passes by. The file is then also made immutable, so that opening it for writing
// fails with the access denial Windows gives for a read-only file. Wine starts a program of the
// system beneath it without waiting for it, so the change is awaited by its effect.
class UnwritableFile {
public:
    explicit UnwritableFile(std::string path) : path_(std::move(path)) {
        ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
        AttributeAloneRefuses = OpenForWritingError(path_) != 0;
        if (!AttributeAloneRefuses && !UnixPath(path_).empty()) {
            testing_support::RunProgram("/usr/bin/chattr +i \"" + UnixPath(path_) + "\"");
            immutable_ = AwaitOpenError(true);
        }
    }
    ~UnwritableFile() {
        if (immutable_) {
            testing_support::RunProgram("/usr/bin/chattr -i \"" + UnixPath(path_) + "\"");
            AwaitOpenError(false);
        }
        ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    DWORD OpenError() const { return OpenForWritingError(path_); }

    bool AttributeAloneRefuses = false;

private:
    bool AwaitOpenError(bool refused) const {
        return testing_support::PumpMessagesUntil([&] { return (OpenError() != 0) == refused; }, 10000);
    }

    std::string path_;
    bool immutable_ = false;
};

// Run where a read-only file refuses writing (under Wine: not as root), or as root where the
// file can be made immutable.
class StoreFaultRefusalTest : public StoreFaultTest {};

TEST_F(StoreFaultRefusalTest, AReadOnlyDayFileKeepsItsBytesAndItsAttribute) {
    StoreFirstParts();
    {
        UnwritableFile readOnly(HeldPath());
        std::printf("[ measured ] the read-only attribute alone refuses writing here: %s\n",
                    readOnly.AttributeAloneRefuses ? "yes" : "no");
        const DWORD refusal = readOnly.OpenError();
        REQUIRE_FACILITY(refusal != 0, "nothing here makes a file refuse writing");
        ASSERT_EQ(refusal, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "as Windows refuses a read-only file";

        Poll();
        EXPECT_EQ(NewLog(), Expected({BlockLine(kOther, kDate, 300), kSaveFailed}));
        EXPECT_EQ(LocalFile(kHeld, kDay), Served().substr(0, 1000));
        EXPECT_EQ(::GetFileAttributesA(HeldPath().c_str()) & FILE_ATTRIBUTE_READONLY,
                  static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
            << "the service leaves the attribute alone";
    }
    Poll();
    EXPECT_EQ(LocalFile(kHeld, kDay), Served());
}

// The drives that store-drives.sh maps: one to a folder that comes and goes, as a removable
// medium does, and one to a small file system of its own.
std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class DriveTest : public StoreFaultTest {
protected:
    void SetUp() override {
        StoreFaultTest::SetUp();
        drive_ = Setting(DriveVariable());
        if (Optional()) REQUIRE_FACILITY(!drive_.empty(), std::string(DriveVariable()) + " is not set: no such drive here");
        ASSERT_FALSE(drive_.empty()) << DriveVariable() << " is not set: run by store-drives.sh";
        service_.DataFolder = drive_ + "\\Data";
    }
    virtual const char* DriveVariable() const = 0;
    // A small file system needs a mount, which some machines do not allow.
    virtual bool Optional() const { return false; }

    std::string drive_;
};

class RemovableDriveTest : public DriveTest {
protected:
    const char* DriveVariable() const override { return "HARVELO_TEST_REMOVABLE_DRIVE"; }
};

TEST_F(RemovableDriveTest, WithoutItsMediumEveryBlockIsRefusedAndTheStoreIsKeptForItsReturn) {
    const std::string medium = Setting("HARVELO_TEST_REMOVABLE_MEDIUM");
    ASSERT_FALSE(medium.empty());
    ASSERT_FALSE(PathExists(drive_ + "\\")) << "the medium is out";

    Poll();
    EXPECT_EQ(NewLog(), Expected({kSaveFailed}));
    QueueFault("close-after=" + std::to_string(kHeldBlockOffset + 700));
    Poll();
    EXPECT_EQ(NewLog(), Expected({kSaveFailed, ClientTexts::kReceiveFailed}));
    EXPECT_FALSE(PathExists(medium));

    ASSERT_TRUE(::CreateDirectoryA(medium.c_str(), nullptr)) << "the medium goes in";
    Poll();
    EXPECT_EQ(NewLog(), Expected({BlockLine(kHeld, kDate, 3000), BlockLine(kOther, kDate, 800)}));

    ASSERT_TRUE(::MoveFileA(medium.c_str(), (medium + ".out").c_str())) << "and out again";
    PutServerFile(0, kHeld, kDay, Served() + Pattern(500, 3));
    Poll();
    EXPECT_EQ(NewLog(), Expected({kSaveFailed}));

    ASSERT_TRUE(::MoveFileA((medium + ".out").c_str(), medium.c_str()));
    EXPECT_EQ(LocalFile(kHeld, kDay), Served()) << "what was stored stays as it was";
    EXPECT_EQ(LocalFile(kOther, kOtherDay), OtherServed());
    Poll();
    EXPECT_EQ(NewLog(), Expected({BlockLine(kHeld, kDate, 500)}));
    EXPECT_EQ(LocalFile(kHeld, kDay), Served() + Pattern(500, 3));
}

class FullDriveTest : public DriveTest {
protected:
    const char* DriveVariable() const override { return "HARVELO_TEST_SMALL_DRIVE"; }
    bool Optional() const override { return true; }

    // Takes every byte the drive has left.
    void Fill() {
        filler_.reset(::CreateFileA((drive_ + "\\filler").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(filler_);
        const std::string chunk(4096, 'f');
        DWORD written = 0;
        while (::WriteFile(filler_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
               written == chunk.size()) {
        }
        ULARGE_INTEGER free{};
        ASSERT_TRUE(::GetDiskFreeSpaceExA((drive_ + "\\").c_str(), &free, nullptr, nullptr));
        ASSERT_LT(free.QuadPart, 4096u) << "the drive is full";
    }

    // Gives `bytes` back.
    void Free(LONG bytes) {
        ASSERT_NE(::SetFilePointer(filler_.get(), -bytes, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
        ASSERT_TRUE(::SetEndOfFile(filler_.get()));
    }

    platform::KernelHandle filler_;
};

TEST_F(FullDriveTest, RefusesWhatDoesNotFitAndKeepsWhatIsStored) {
    // What is stored fills whole pages of the small file system; the new block is larger than the
    // room that is given back below.
    const std::string served = Pattern(4096 + 200000, 4);
    PutServerFile(0, kHeld, kDay, served);
    PutLocalFile(kHeld, kDay, served.substr(0, 4096));
    PutLocalFile(kOther, kOtherDay, OtherServed());
    Fill();

    Poll();
    EXPECT_EQ(NewLog(), Expected({kSaveFailed})) << "no room at all";
    EXPECT_EQ(LocalFile(kHeld, kDay), served.substr(0, 4096));

    Free(16384);
    Poll();
    EXPECT_EQ(NewLog(), Expected({kSaveFailed})) << "room for part of the block";
    const std::string part = LocalFile(kHeld, kDay);
    EXPECT_GT(part.size(), 4096u);
    EXPECT_LT(part.size(), served.size());
    EXPECT_EQ(part, served.substr(0, part.size())) << "what went in is the block's beginning, after what was stored";

    filler_.reset();
    ASSERT_TRUE(::DeleteFileA((drive_ + "\\filler").c_str()));
    Poll();
    EXPECT_EQ(NewLog(), Expected({BlockLine(kHeld, kDate, static_cast<std::uint32_t>(served.size() - part.size()))}));
    EXPECT_EQ(LocalFile(kHeld, kDay), served);
    EXPECT_EQ(LocalFile(kOther, kOtherDay), OtherServed()) << "the other device's day was never touched";
}

}  // namespace
