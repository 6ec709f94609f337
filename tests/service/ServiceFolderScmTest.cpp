#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Exception.h"
#include "platform/Lock.h"
#include "platform/SystemErrorText.h"
#include "platform/Thread.h"
#include "service/Harvelo.h"
#include "support/ServiceThreadRunner.h"
#include "support/ServiceHarness.h"

namespace {

using namespace testing_support;

// What the default security of the service control manager grants an account without
// administrator rights: the manager and the service may be read, not changed, not locked.
constexpr DWORD kUserManagerRights =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | STANDARD_RIGHTS_READ;
constexpr DWORD kUserServiceRights = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
                                     SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL | READ_CONTROL;

enum class Refused { Nothing, Manager, Service, Configuration };

// The system's calls with the refusals Windows gives such an account (Wine's service manager,
// run as root, grants everything), and the rights asked.
struct AccountWithoutAdministratorRights {
    ServiceManagerCalls Calls(Refused refused = Refused::Nothing) {
        ServiceManagerCalls calls;
        calls.OpenManager = [this, refused](LPCSTR machine, LPCSTR database, DWORD access) -> SC_HANDLE {
            managerRights.push_back(access);
            if (refused == Refused::Manager || (access & ~kUserManagerRights) != 0) return Deny<SC_HANDLE>();
            return ::OpenSCManagerA(machine, database, access);
        };
        calls.OpenNamedService = [this, refused](SC_HANDLE manager, LPCSTR name, DWORD access) -> SC_HANDLE {
            serviceRights.push_back(access);
            if (refused == Refused::Service || (access & ~kUserServiceRights) != 0) return Deny<SC_HANDLE>();
            return ::OpenServiceA(manager, name, access);
        };
        calls.QueryConfig = [refused](SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD size,
                                      LPDWORD needed) -> BOOL {
            if (refused == Refused::Configuration) return Deny<BOOL>();
            return ::QueryServiceConfigA(service, config, size, needed);
        };
        return calls;
    }

    template <typename Result>
    static Result Deny() {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return Result{};
    }

    std::vector<DWORD> managerRights;
    std::vector<DWORD> serviceRights;
};

// The names the service writes into its folder: with an empty folder, into the drive's root.
const char* const kWrittenNames[] = {"Harvelo.ini", "Logs", "DBF", "Passwords", "Devices.txt", "DispPasswords.txt"};

// The service installed in a folder of its own; the object under test runs in this process,
// with the current folder in a fresh folder, so the current drive's root is known.
class ServiceFolderScmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(svc_.Install(), 0u);
        char previous[MAX_PATH];
        ::GetCurrentDirectoryA(MAX_PATH, previous);
        previousFolder_ = previous;
        ASSERT_TRUE(::SetCurrentDirectoryA(current_.Path().c_str()));
        driveRoot_ = current_.Path().substr(0, 3);
        ASSERT_EQ(driveRoot_.substr(1), ":\\");
        for (const char* name : kWrittenNames) {
            ASSERT_FALSE(PathExists(driveRoot_ + name)) << "the drive's root holds " << name << " already";
        }
        Harvelo = &service_;
    }

    void TearDown() override {
        Harvelo = nullptr;
        ::SetCurrentDirectoryA(previousFolder_.c_str());
        // Whatever a failing run left in the root of the test's drive.
        for (const char* name : kWrittenNames) {
            const std::string path = driveRoot_ + name;
            const DWORD attributes = ::GetFileAttributesA(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) continue;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        }
    }

    std::vector<std::string> WrittenAnywhere() {
        std::vector<std::string> written;
        for (const std::string& folder : {driveRoot_, current_.Path() + "\\", svc_.folder + "\\"}) {
            for (const char* name : kWrittenNames) {
                if (PathExists(folder + name)) written.push_back(folder + name);
            }
        }
        return written;
    }

    InstalledService svc_;
    TempFolder current_;
    std::string previousFolder_;
    std::string driveRoot_;
    AccountWithoutAdministratorRights account_;
    THarvelo service_;
};

TEST_F(ServiceFolderScmTest, AnAccountWithoutAdministratorRightsLearnsTheFolderAskingTheLeastAccess) {
    service_.ScmCalls = account_.Calls();
    EXPECT_EQ(service_.GetServiceFolder(), svc_.folder);
    EXPECT_EQ(service_.ExeVersion, (ExeVersionNumbers{1, 0, 0, 0}));
    EXPECT_EQ(service_.ServiceFolderError, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(account_.managerRights, std::vector<DWORD>{SC_MANAGER_CONNECT}) << "no lock, no change";
    EXPECT_EQ(account_.serviceRights, std::vector<DWORD>{SERVICE_QUERY_CONFIG});
}

// Between the call that sizes the buffer and the one that fills it, somebody changes the
// configuration to a longer one: the call into the buffer asks for more, twice here.
TEST_F(ServiceFolderScmTest, AConfigurationThatGrowsBetweenItsSizingAndItsReadingIsReadIntoALargerBuffer) {
    service_.ScmCalls = account_.Calls();
    const auto query = service_.ScmCalls.QueryConfig;
    std::vector<DWORD> sizes;
    service_.ScmCalls.QueryConfig = [&](SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD size,
                                        LPDWORD needed) -> BOOL {
        sizes.push_back(size);
        if (config == nullptr || sizes.size() > 3) return query(service, config, size, needed);
        *needed = size + 100;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    };
    EXPECT_EQ(service_.GetServiceFolder(), svc_.folder);
    EXPECT_EQ(service_.ServiceFolderError, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(service_.ExeVersion, (ExeVersionNumbers{1, 0, 0, 0}));
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[2], sizes[1] + 100);
    EXPECT_EQ(sizes[3], sizes[2] + 100);
}

class RefusedStepTest : public ServiceFolderScmTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedStepTest, LeavesTheFolderEmptyWithTheRefusalAsReason) {
    service_.ScmCalls = account_.Calls(GetParam());
    EXPECT_EQ(service_.GetServiceFolder(), "");
    EXPECT_EQ(service_.ServiceFolderError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(service_.ExeVersion, (ExeVersionNumbers{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Steps, RefusedStepTest,
                         ::testing::Values(Refused::Manager, Refused::Service, Refused::Configuration));

TEST_F(ServiceFolderScmTest, AStartWithoutItsFolderFailsThroughTheFrameworkAndWritesNothing) {
    ASSERT_TRUE(::DeleteFileA((svc_.folder + "\\Harvelo.ini").c_str()));
    service_.ScmCalls = account_.Calls(Refused::Service);

    testing_support::ServiceStates sink;
    testing_support::ServiceThreadRunner runner(service_, sink);
    runner.Start();
    const bool ended = PumpMessagesUntil([&] { return runner.Finished(); }, 20000);
    if (!ended) service_.Controller(SERVICE_CONTROL_STOP);
    runner.WaitFor();
    EXPECT_TRUE(ended) << "the start went on";
    EXPECT_EQ(sink.States(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_STOPPED}));
    EXPECT_EQ(WrittenAnywhere(), std::vector<std::string>{});
}

TEST_F(ServiceFolderScmTest, TheStartFailureCarriesTheSystemsTextOfTheRefusal) {
    service_.ScmCalls = account_.Calls(Refused::Manager);
    std::string failure = "<no failure>";
    service_.AttachServiceThread();
    try {
        bool started = true;
        service_.ServiceStart(&service_, started);
        service_.CheckDataTimer.SetEnabled(false);
        service_.StopMonitoring();
    } catch (const platform::Exception& e) {
        failure = e.Message();
    }
    EXPECT_EQ(failure, platform::SystemErrorText(ERROR_ACCESS_DENIED));
}

// The framework undoes an install whose event fails (the test of an ini that cannot be written
// shows it): the install then leaves no defaults in the drive's root.
TEST_F(ServiceFolderScmTest, AnInstallWithoutItsFolderFailsAndWritesNoDefaults) {
    ASSERT_TRUE(::DeleteFileA((svc_.folder + "\\Harvelo.ini").c_str()));
    service_.ScmCalls = account_.Calls(Refused::Configuration);
    EXPECT_THROW(service_.ServiceAfterInstall(&service_), platform::Exception);
    EXPECT_EQ(WrittenAnywhere(), std::vector<std::string>{});
}

}  // namespace
