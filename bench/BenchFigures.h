#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the benchmarks share: a clock, repeatable bytes for big files, and the rows of the
// results table that scripts/bench.sh collects from their output.
namespace bench {

// Seconds since construction, from the performance counter.
class Stopwatch {
public:
    Stopwatch();
    double Seconds() const;

private:
    std::int64_t start_ = 0;  // performance counter ticks
};

double Median(std::vector<double> values);

// printf into a std::string.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One row of the results table, printed as a line "ROW | what | figure | goal | verdict |".
void PrintRow(const std::string& what, const std::string& figure, const std::string& goal = "-",
              const std::string& verdict = "-");

// One paragraph of the results' account of how they were measured, printed as a line
// "HOW text"; a program prints each of its paragraphs once.
void PrintHow(const std::string& paragraph);

// Bytes that depend only on their offset and the seed, so that any piece of a big file can be
// made and checked on its own.
void FillPattern(char* bytes, std::size_t count, std::uint64_t offset, std::uint32_t seed);
// A file of that many pattern bytes, written in large pieces; false when it cannot be.
bool WritePatternFile(const std::string& path, std::uint64_t size, std::uint32_t seed);
// Whether the file holds exactly that many pattern bytes.
bool FileHoldsPattern(const std::string& path, std::uint64_t size, std::uint32_t seed);

std::uint64_t FileSize(const std::string& path);  // 0 when it is missing

constexpr double kMiB = 1048576.0;

}  // namespace bench
