/*
 * Checks the devices report and the passwords report and the file they are written to. The report
 * writers are handed a ReportWrite callable from RecordingWriter, which logs every attempt and
 * fails chosen ones. This lets the tests see both the exact bytes written and which pieces are
 * still tried after a failure. RewriteReportFile is then exercised in a temporary folder: the
 * file's read-only attribute, its rewrite over an older report, its share mode while open, and a
 * path that cannot be opened, where the callback is never called.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/Handle.h"
#include "service/ListReports.h"
#include "service/ReportFile.h"
#include "support/Facilities.h"
#include "support/TestSupport.h"

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

// Every entry carries the password "pw"; the expected reports contain only serials, so its value
// plays no part.
TGSMList Devices(std::initializer_list<std::uint32_t> serials) {
    TGSMList list;
    for (std::uint32_t serial : serials) list.push_back(std::make_unique<TGSMEntry>(serial, "pw"));
    return list;
}

void AddServer(TServerList& servers, const char* address, std::uint16_t port, std::initializer_list<std::uint32_t> serials) {
    servers.push_back(std::make_unique<TServerEntry>(address, port));
    servers.back()->Devices = Devices(serials);
}

// memcpy takes the eight characters "secret  " and the literal's terminating zero, nine bytes in
// all. The passwords report must not show them.
TDispPassList Overrides(std::initializer_list<std::uint32_t> serials) {
    TDispPassList list;
    for (std::uint32_t serial : serials) {
        auto entry = std::make_unique<TDispPassEntry>();
        entry->Serial = serial;
        std::memcpy(entry->Password, "secret  ", 9);
        list.push_back(std::move(entry));
    }
    return list;
}

// Everything written, and every write tried; the writes whose numbers are in `failing` fail.
struct RecordingWriter {
    // Zero-based numbers of the attempts that return false; a failed attempt stays in attempts but
    // adds nothing to written.
    std::set<int> failing;
    std::vector<std::string> attempts;
    std::string written;

    // The callable captures this, so the RecordingWriter must outlive every report call that uses
    // it.
    ReportWrite Write() {
        return [this](const std::string& bytes) {
            attempts.push_back(bytes);
            if (failing.count(static_cast<int>(attempts.size()) - 1) != 0) return false;
            written += bytes;
            return true;
        };
    }
};

// The texts in code page 1251, spelled out, so that the test does not rest on the same
// literals as the code.
const std::string kCommonListBytes = "\xce\xe1\xf9\xe8\xe9\x20\xf1\xef\xe8\xf1\xee\xea\r\n";
const std::string kCommonListEmptyBytes = "\xce\xe1\xf9\xe8\xe9\x20\xf1\xef\xe8\xf1\xee\xea\x20\xef\xf3\xf1\xf2\r\n";
// Carries its own trailing blank; the server line continues directly with address:port and CR LF.
const std::string kServerBytes = "\xd1\xe5\xf0\xe2\xe5\xf0\x20";
const std::string kServerListEmptyBytes =
    "\x43\xef\xe8\xf1\xee\xea\x20\xf1\xe5\xf0\xe2\xe5\xf0\xe0\x20\xef\xf3\xf1\xf2\r\n";

// With no common devices and no servers, the empty-list heading is the whole report.
TEST(DevicesReportTest, AnEmptyTreeGivesOneLine) {
    RecordingWriter writer;
    WriteDevicesReport(writer.Write(), TGSMList{}, TServerList{});
    EXPECT_EQ(writer.written, kCommonListEmptyBytes);
}

// A serial prints as a tab, seven digits with leading zeros and CR LF, as in 12345 -> "\t0012345".
// Servers follow in list order, and a server with no devices gets kServerListEmptyBytes after its
// line.
TEST(DevicesReportTest, CommonListThenEveryServerByteForByte) {
    TServerList servers;
    AddServer(servers, "10.0.0.1", 2226, {});
    AddServer(servers, "010.0.0.1", 65535, {10000, 9999999});
    RecordingWriter writer;
    WriteDevicesReport(writer.Write(), Devices({12345, 10001}), servers);
    EXPECT_EQ(writer.written, kCommonListBytes + "\t0012345\r\n\t0010001\r\n" + kServerBytes + "10.0.0.1:2226\r\n" +
                                  kServerListEmptyBytes + kServerBytes + "010.0.0.1:65535\r\n\t0010000\r\n\t9999999\r\n");
}

struct DevicesFailureCase {
    const char* what;
    bool withCommonList;
    std::set<int> failing;
    std::vector<int> attempted;  // numbers of the pieces below, in the order tried
};

// Pieces of the full report: 0 heading, 1-2 common devices, 3 server A, 4-5 its devices,
// 6 server B, 7 its empty list, 8 server C, 9 its device. Without a common list: 0 is
// "Общий список пуст" and 1-2 are not there.
std::vector<std::string> ReportPieces(bool withCommonList) {
    return {withCommonList ? kCommonListBytes : kCommonListEmptyBytes,
            "\t0010001\r\n",
            "\t0010002\r\n",
            kServerBytes + "10.0.0.1:1000\r\n",
            "\t0010003\r\n",
            "\t0010004\r\n",
            kServerBytes + "10.0.0.2:2000\r\n",
            kServerListEmptyBytes,
            kServerBytes + "10.0.0.3:3000\r\n",
            "\t0010005\r\n"};
}

class DevicesReportFailureTest : public ::testing::TestWithParam<DevicesFailureCase> {};

// The expected attempts are built by mapping each number in attempted to its piece, so a case only
// states the order in which pieces are tried.
TEST_P(DevicesReportFailureTest, EachFailedWriteSkipsWhatItsRuleSays) {
    const DevicesFailureCase& c = GetParam();
    TServerList servers;
    AddServer(servers, "10.0.0.1", 1000, {10003, 10004});
    AddServer(servers, "10.0.0.2", 2000, {});
    AddServer(servers, "10.0.0.3", 3000, {10005});
    RecordingWriter writer;
    writer.failing = c.failing;
    WriteDevicesReport(writer.Write(), c.withCommonList ? Devices({10001, 10002}) : TGSMList{}, servers);

    const std::vector<std::string> pieces = ReportPieces(c.withCommonList);
    std::vector<std::string> expected;
    for (int index : c.attempted) expected.push_back(pieces[static_cast<std::size_t>(index)]);
    EXPECT_EQ(writer.attempts, expected) << c.what;
}

// Rules these cases fix: a failed heading is ignored, and a failed common device drops the rest of
// the common list but not the servers. A failed server device drops the rest of that server only,
// and a failed server line or empty-list line ends the report. Without a common list, pieces 1 and
// 2 never exist, so the attempts go 0, 3, ...
INSTANTIATE_TEST_SUITE_P(
    Cases, DevicesReportFailureTest,
    ::testing::Values(
        DevicesFailureCase{"nothing fails", true, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        DevicesFailureCase{"heading: passed over", true, {0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        DevicesFailureCase{"empty-list heading: passed over", false, {0}, {0, 3, 4, 5, 6, 7, 8, 9}},
        DevicesFailureCase{"common device: rest of the common list skipped", true, {1}, {0, 1, 3, 4, 5, 6, 7, 8, 9}},
        DevicesFailureCase{"server line: the end", true, {3}, {0, 1, 2, 3}},
        DevicesFailureCase{"server device: rest of that server skipped", true, {4}, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
        DevicesFailureCase{"empty server list line: the end", true, {7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        DevicesFailureCase{"later server line: the end", true, {8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}}));

// The count line gives the number of overrides, then each serial follows as seven digits on its
// own line; the stored passwords never appear.
TEST(DispPasswordsReportTest, CountThenSerialsWithoutPasswords) {
    RecordingWriter writer;
    WriteDispPasswordsReport(writer.Write(), Overrides({12345, 1234567}));
    EXPECT_EQ(writer.written, "Dev count: 2\r\n0012345\r\n1234567\r\n");

    RecordingWriter empty;
    WriteDispPasswordsReport(empty.Write(), TDispPassList{});
    EXPECT_EQ(empty.written, "Dev count: 0\r\n");
}

// A failed count line is merely left out, while a failed serial line stops everything. With
// attempt 1 failing, 0010002 and 0010003 are never tried.
TEST(DispPasswordsReportTest, AFailedCountLineIsPassedOverAFailedSerialEndsIt) {
    RecordingWriter countFails;
    countFails.failing = {0};
    WriteDispPasswordsReport(countFails.Write(), Overrides({10001, 10002}));
    EXPECT_EQ(countFails.written, "0010001\r\n0010002\r\n");

    RecordingWriter serialFails;
    serialFails.failing = {1};
    WriteDispPasswordsReport(serialFails.Write(), Overrides({10001, 10002, 10003}));
    EXPECT_EQ(serialFails.attempts, (std::vector<std::string>{"Dev count: 3\r\n", "0010001\r\n"}));
}

// ---- The report file on disk ----

DWORD Attributes(const std::string& path) {
    // Yields INVALID_FILE_ATTRIBUTES when the path cannot be queried, so the test checks for that
    // before masking bits.
    return ::GetFileAttributesA(path.c_str());
}

class ReportFileTest : public ::testing::Test {
protected:
    std::string Path() const { return folder_ / "Devices.txt"; }
    TempFolder folder_;
};

// Both writes inside the callback must succeed, and the file must carry FILE_ATTRIBUTE_READONLY
// once RewriteReportFile returns.
TEST_F(ReportFileTest, IsCreatedReadOnlyWithItsContent) {
    RewriteReportFile(Path(), [](const ReportWrite& write) {
        EXPECT_TRUE(write("one\r\n"));
        EXPECT_TRUE(write("two\r\n"));
    });
    EXPECT_EQ(ReadFileBytes(Path()), "one\r\ntwo\r\n");
    ASSERT_NE(Attributes(Path()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Attributes(Path()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// Where a read-only file really refuses writing, as on Windows (under Wine: not as root).
class ReportFileRefusalTest : public ReportFileTest {
protected:
    void SetUp() override {
        REQUIRE_FACILITY(testing_support::ReadOnlyRefusesWriting(), "a read-only file does not refuse writing here");
    }
};

// The old content is longer than the new, so reading exactly "new\r\n" also shows the old bytes
// did not survive past the new end.
TEST_F(ReportFileRefusalTest, AReadOnlyReportIsRewrittenAndStaysReadOnly) {
    WriteFileBytes(Path(), "an old and longer report\r\n");
    ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_READONLY));
    RewriteReportFile(Path(), [](const ReportWrite& write) { write("new\r\n"); });
    EXPECT_EQ(ReadFileBytes(Path()), "new\r\n");
    EXPECT_NE(Attributes(Path()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// While the report is written, the share mode keeps readers out and lets writers in; but the
// report is read-only from its creation on, and Windows refuses a writer that attribute
// whatever the share mode. Only once somebody takes the attribute off does a writer get in.
TEST_F(ReportFileRefusalTest, WhileWrittenReadersAreKeptOutForSharingAndWritersByTheReadOnlyAttribute) {
    // Clearing the last error first ties the returned code to this CreateFileA alone;
    // ERROR_SUCCESS means the open worked.
    const auto open = [this](DWORD access) {
        ::SetLastError(ERROR_SUCCESS);
        platform::KernelHandle file(::CreateFileA(Path().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file ? ERROR_SUCCESS : ::GetLastError();
    };
    bool called = false;
    RewriteReportFile(Path(), [&](const ReportWrite&) {
        called = true;
        EXPECT_EQ(open(GENERIC_READ), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(open(GENERIC_WRITE), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Only after this attribute change may a writer open; the share mode alone never stopped
        // it.
        ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(open(GENERIC_WRITE), static_cast<DWORD>(ERROR_SUCCESS)) << "the share mode lets writers in";
        EXPECT_EQ(open(GENERIC_READ), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    });
    // Proves the callback, and so the checks inside it, actually ran.
    EXPECT_TRUE(called);
}

TEST_F(ReportFileTest, AReportThatCannotBeCreatedWritesNothing) {
    // Held open by a reader that lets no writer in: the old report stays as it was.
    WriteFileBytes(Path(), "old\r\n");
    {
        // This reader shares only reading, so RewriteReportFile cannot get write access and must
        // give up before calling back.
        platform::KernelHandle reader(::CreateFileA(Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader);
        bool called = false;
        RewriteReportFile(Path(), [&](const ReportWrite&) { called = true; });
        EXPECT_FALSE(called);
    }
    EXPECT_EQ(ReadFileBytes(Path()), "old\r\n");

    // A folder in the report's place.
    const std::string folderInPlace = folder_ / "DispPasswords.txt";
    // A directory cannot be opened as the report file, so again the callback must not run.
    ASSERT_TRUE(::CreateDirectoryA(folderInPlace.c_str(), nullptr));
    bool called = false;
    RewriteReportFile(folderInPlace, [&](const ReportWrite&) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace
