// Appending a 100 MB reply of 1,000 blocks through the writer, beside a plain write of the
// same bytes to one file. Run by hand under Wine: client_write_benchmark.exe [scratch folder].
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ReplyBytes.h"
#include "client/DayFileWriter.h"
#include "client/ReplyTable.h"
#include "platform/Handle.h"
#include "support/TestSupport.h"

namespace {

// Each block is one entry of the reply table, so this is also the count passed to
// ReplyHeaderLength.
constexpr std::uint32_t kBlocks = 1000;
// 1,048,576 divided by 10 and rounded down; 1,000 blocks come to 104,857,000 bytes.
constexpr std::uint32_t kBlockSize = 104857;  // 1,000 blocks make 100 MiB, less 600 bytes

// Turns two performance-counter readings into seconds: 5,000,000 ticks at a frequency of
// 10,000,000 per second give 0.5 s.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    ::GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns the folder with its trailing backslash, so the default name is appended
    // directly.
    const std::string scratch = argc > 1 ? argv[1] : std::string(temp) + "harvelo-write-benchmark";
    // Cleared first so leftovers of an earlier run don't skew the timings.
    testing_support::RemoveTree(scratch);
    ::CreateDirectoryA(scratch.c_str(), nullptr);

    // 100 devices with 10 days each, every block starting a new day file.
    std::vector<client_testing::ReplyEntrySpec> entries(kBlocks);
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        char date[8];
        // The day part counts 01 to 10 and repeats every 10 blocks; even "10" keeps the text at 6
        // characters, inside the 8-byte buffer.
        std::snprintf(date, sizeof date, "%02u0124", i % 10 + 1);
        // Blocks 0 to 9 share serial 10000, 10 to 19 share 10001 and so on, so each serial gets
        // its 10 days in a row.
        entries[i].Serial = 10000 + i / 10;
        entries[i].Date = date;
        entries[i].End = kBlockSize;
    }
    // The pattern supplies kBlocks * kBlockSize bytes, one kBlockSize for each entry.
    const std::vector<std::uint8_t> reply =
        client_testing::BuildReply(2, entries, client_testing::Pattern(std::size_t{kBlocks} * kBlockSize, 'a'));
    // Block bytes begin after the header; the plain write below skips the same length, so both
    // writes cover identical bytes.
    const std::uint64_t headerLength = ReplyHeaderLength(kBlocks);
    // About 99.9994 MiB, used for both throughput figures.
    const double megabytes = double(kBlocks) * kBlockSize / 1048576.0;

    for (int run = 1; run <= 3; ++run) {
        const std::string dataFolder = scratch + "\\Data";
        // Removed on each run so every run starts from an empty data folder.
        testing_support::RemoveTree(dataFolder);
        TReplyItemList replies;
        std::uint64_t blocksEnd = headerLength;
        bool moreData = false;
        // Parsed outside the timed span, so only the writing is measured.
        ParseReplyTable(reply.data(), reply.size(), rkDayData, replies, blocksEnd, moreData);
        std::uint32_t lines = 0;
        // The callback only counts the lines the writer reports; the count is printed with each
        // run.
        TDayFileWriter writer(dataFolder, [&](const std::string&) { ++lines; });
        writer.BeginReply();
        LARGE_INTEGER t0, t1, t2;
        ::QueryPerformanceCounter(&t0);
        // The only timed writer call: all blocks in one go, starting at headerLength.
        const bool ok = writer.WriteCompleteBlocks(reply.data(), reply.size(), headerLength, replies, false);
        ::QueryPerformanceCounter(&t1);

        const std::string plainName = scratch + "\\plain.bin";
        ::DeleteFileA(plainName.c_str());
        {
            // One WriteFile of all block bytes; the handle closes at the end of this scope, before
            // t2 is read.
            platform::KernelHandle plain(::CreateFileA(plainName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD written = 0;
            ::WriteFile(plain.get(), reply.data() + headerLength, DWORD(reply.size() - headerLength), &written, nullptr);
        }
        ::QueryPerformanceCounter(&t2);

        // The writer span covers only WriteCompleteBlocks; the plain span covers deleting,
        // creating, writing and closing plain.bin.
        const double writerSeconds = Seconds(t0, t1), plainSeconds = Seconds(t1, t2);
        // The bytes-per-second figure is the MiB count times 1,048,576 over the writer time.
        std::printf("run %d: writer %s, %u lines, %.3f s, %.1f MiB/s (%.0f bytes/s); plain %.3f s, %.1f MiB/s\n", run,
                    ok ? "ok" : "FAILED", lines, writerSeconds, megabytes / writerSeconds,
                    megabytes * 1048576.0 / writerSeconds, plainSeconds, megabytes / plainSeconds);
    }
    // Deletes the data folder and plain.bin along with the rest of the scratch folder.
    testing_support::RemoveTree(scratch);
    return 0;
}
