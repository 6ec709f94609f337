#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/Handle.h"
#include "service/ReportFile.h"
#include "support/Facilities.h"
#include "support/TestSupport.h"

// A report that an administrator made hidden or system: Windows refuses to overwrite it unless
// those attributes are asked for again, so the writer asks for them, and the report is
// rewritten and keeps them.
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;

struct AttributesCase {
    DWORD existing;
    DWORD asked;
};

TEST(ReportFileAttributesTest, AsksForTheHiddenAndSystemBitsOfTheFileInItsPlace) {
    const AttributesCase cases[] = {
        {INVALID_FILE_ATTRIBUTES, kReadOnly},
        {FILE_ATTRIBUTE_NORMAL, kReadOnly},
        {kArchive | kReadOnly, kReadOnly},
        {kHidden, kReadOnly | kHidden},
        {kSystem | kArchive, kReadOnly | kSystem},
        {kHidden | kSystem | kReadOnly, kReadOnly | kHidden | kSystem},
    };
    for (const AttributesCase& c : cases) {
        EXPECT_EQ(ReportFileAttributes(c.existing), c.asked) << std::hex << c.existing;
    }
}

// The report writer's creation call replaced for one test.
class CreateCallSwap {
public:
    explicit CreateCallSwap(CreateFileFunction call) : saved_(ReportFileCreateCall) { ReportFileCreateCall = call; }
    ~CreateCallSwap() { ReportFileCreateCall = saved_; }
    CreateCallSwap(const CreateCallSwap&) = delete;
    CreateCallSwap& operator=(const CreateCallSwap&) = delete;

private:
    CreateFileFunction saved_;
};

DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesA(path.c_str());
}

class MarkedReportTest : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override {
        REQUIRE_FACILITY(testing_support::DosAttributesKept(GetParam()),
                         "these DOS attributes are not kept here (the file system, or read-only for this user)");
    }

    std::string Path() const { return folder_ / "Devices.txt"; }

    // An old report marked by hand, rewritten; the attributes it has afterwards.
    DWORD Rewrite() {
        WriteFileBytes(Path(), "an old and longer report\r\n");
        EXPECT_TRUE(::SetFileAttributesA(Path().c_str(), GetParam()));
        RewriteReportFile(Path(), [](const ReportWrite& write) { write("new\r\n"); });
        return Attributes(Path());
    }

    void ExpectRewrittenAndMarked(DWORD after) {
        EXPECT_EQ(ReadFileBytes(Path()), "new\r\n");
        const DWORD kept = GetParam() & (kHidden | kSystem);
        EXPECT_EQ(after & (kHidden | kSystem | kReadOnly), kept | kReadOnly) << std::hex << after;
    }

    TempFolder folder_;
};

// Through the stand-in that refuses as Windows does.
TEST_P(MarkedReportTest, IsRewrittenAndKeepsItsMarksWhereOverwritingRefusesAsOnWindows) {
    {
        // The stand-in itself refuses a marked file that is overwritten without its marks.
        WriteFileBytes(Path(), "x");
        ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), GetParam()));
        platform::KernelHandle refused(testing_support::CreateFileAsWindows(
            Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_FALSE(refused);
        ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL));
    }
    CreateCallSwap asOnWindows(&testing_support::CreateFileAsWindows);
    ExpectRewrittenAndMarked(Rewrite());
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkedReportTest,
                         ::testing::Values(kHidden, kSystem, kHidden | kSystem, kHidden | kReadOnly,
                                           kSystem | kReadOnly | kArchive));

}  // namespace
