#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// What some tests need of the machine: a read-only file that refuses writing, a file system
// that keeps DOS attributes, short names. Where it is missing such a test is skipped, and under
// CI (CI set in the environment) it fails instead: CI provides all of them.
namespace testing_support {

bool RunningUnderCi();

// Records the skip, or under CI the fatal failure, when `present` is false.
void RequireFacility(bool present, const std::string& missing);

// Whether a file with the read-only attribute refuses to be opened for writing, with the
// access denial of Windows. Under Wine the attribute takes the write permission away, which
// only an unprivileged user is held to.
bool ReadOnlyRefusesWriting();

// Whether the hidden and system bits among `attributes`, set together with the rest of them on
// a file in the temporary folder, are kept. Wine keeps them in extended attributes, which some
// file systems drop, and which it cannot write for a user without root's rights once the
// read-only bit has taken the file's write permission away.
bool DosAttributesKept(DWORD attributes);

// CreateFileA as Windows refuses it where Wine does not (as root, or at all): writing to a
// read-only file, and overwriting a hidden or system file without asking for those attributes
// again, both with ERROR_ACCESS_DENIED. Otherwise the real call.
HANDLE WINAPI CreateFileAsWindows(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD attributes, HANDLE templateFile);

}  // namespace testing_support

// In a test body or SetUp: skips or fails (see above) and returns when the facility is missing.
#define REQUIRE_FACILITY(present, missing)                                                    \
    do {                                                                                      \
        ::testing_support::RequireFacility((present), (missing));                             \
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;       \
    } while (false)
