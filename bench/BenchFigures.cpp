/*
 * Shared measuring and checking helpers for the benchmarks: a performance-counter clock, a median,
 * printf into a string, the flushed ROW and HOW lines of the results, and a byte pattern that can
 * be regenerated at any file offset. FillPattern is the core of the pattern: WritePatternFile
 * writes a file in 8 MiB pieces from it, and FileHoldsPattern regenerates each piece to compare
 * against what it reads back. Because each byte depends only on its offset and the seed, writer
 * and checker need no shared state beyond those two numbers.
 */
#include "BenchFigures.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Handle.h"

namespace bench {

namespace {

// 8 << 20 = 8388608 bytes, the piece each file pass writes or reads; it fits a DWORD, so the casts
// of a piece's count are exact.
constexpr std::size_t kPiece = 8 << 20;

// Scrambles a word index into a 64-bit value, so that neighbouring words of the pattern differ in
// every byte.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

// The clock starts here; Seconds measures from this tick.
Stopwatch::Stopwatch() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    start_ = now.QuadPart;
}

double Stopwatch::Seconds() const {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    // Tick difference over ticks per second; the frequency is read on every call rather than kept.
    return double(now.QuadPart - start_) / double(frequency.QuadPart);
}

// Taken by value, so sorting leaves the caller's vector alone; an empty vector yields 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Example: {3, 1, 4, 2} sorts to 1 2 3 4, middle is 2, the size is even, so (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Text(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf consumes arguments, so the copy is what the second pass formats from.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative length (a formatting failure) or zero gives an empty string and no second pass.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // size() + 1 leaves room for the terminator that vsnprintf writes just past the text.
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

void PrintRow(const std::string& what, const std::string& figure, const std::string& goal,
              const std::string& verdict) {
    std::printf("ROW | %s | %s | %s | %s |\n", what.c_str(), figure.c_str(), goal.c_str(), verdict.c_str());
    // Flushed at once: EndTheRun ends the process with TerminateProcess, which would drop anything
    // still buffered.
    std::fflush(stdout);
}

void PrintHow(const std::string& paragraph) {
    std::printf("HOW %s\n", paragraph.c_str());
    std::fflush(stdout);
}

void FillPattern(char* bytes, std::size_t count, std::uint64_t offset, std::uint32_t seed) {
    // Eight bytes a word, each word a function of its index; the ends may be partial words.
    std::uint64_t word = offset / 8;
    // Example: offset 13 gives word 1 and skip 5, so the first copy takes bytes 5 to 7 of word 1's
    // value; every later word starts at its byte 0.
    std::size_t skip = offset % 8;
    std::size_t done = 0;
    while (done < count) {
        // The seed is shifted into the high bits so that different seeds give different values for
        // the same index.
        const std::uint64_t value = Mix(word ^ (std::uint64_t{seed} << 40));
        const std::size_t take = std::min<std::size_t>(8 - skip, count - done);
        std::memcpy(bytes + done, reinterpret_cast<const char*>(&value) + skip, take);
        done += take;
        skip = 0;
        ++word;
    }
}

bool WritePatternFile(const std::string& path, std::uint64_t size, std::uint32_t seed) {
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CREATE_ALWAYS truncates an existing file; sharing 0 keeps others from opening it while it is
    // written.
    if (!file) return false;
    std::unique_ptr<char[]> piece(new char[kPiece]);
    for (std::uint64_t offset = 0; offset < size;) {
        const DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(kPiece, size - offset));
        FillPattern(piece.get(), count, offset, seed);
        DWORD written = 0;
        // A short write counts as a failure; the partly written file is left behind.
        if (!::WriteFile(file.get(), piece.get(), count, &written, nullptr) || written != count) return false;
        offset += count;
    }
    return true;
}

bool FileHoldsPattern(const std::string& path, std::uint64_t size, std::uint32_t seed) {
    // A size mismatch fails before any read, so a longer file with a matching prefix is rejected
    // too.
    if (FileSize(path) != size) return false;
    platform::KernelHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::unique_ptr<char[]> expected(new char[kPiece]);
    std::unique_ptr<char[]> actual(new char[kPiece]);
    for (std::uint64_t offset = 0; offset < size;) {
        const DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(kPiece, size - offset));
        DWORD got = 0;
        if (!::ReadFile(file.get(), actual.get(), count, &got, nullptr) || got != count) return false;
        FillPattern(expected.get(), count, offset, seed);
        // Each piece is regenerated from its own offset, so only two pieces of memory are needed
        // however big the file is.
        if (std::memcmp(expected.get(), actual.get(), count) != 0) return false;
        offset += count;
    }
    return true;
}

std::uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // A missing or unreadable file gives 0, the same as an empty one.
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace bench
