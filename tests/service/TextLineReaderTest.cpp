/*
 * Checks ReadTextLine against bytes in memory and against a file read through FileByteSource. The
 * cases pin down how CR, LF and their pairs end lines, how the length limit cuts long lines, and
 * that the last call reports the end. The file cases then require that a file source, which reads
 * in 64 KiB pieces, gives exactly the lines that a one-byte-at-a-time memory source gives for the
 * same bytes. ReadAll drives the reader until it reports the end and checks that each result is
 * zero-terminated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Handle.h"
#include "service/FileByteSource.h"
#include "service/TextLineReader.h"
#include "support/TestSupport.h"

namespace {

// Bytes in memory, read one at a time; counts the reads as a file would see them.
class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}

    // Every call is counted, including the failing one past the end, so a test can tell how far
    // the reader looked ahead.
    bool ReadByte(char& byte) override {
        ++reads;
        if (position_ >= bytes_.size()) return false;
        byte = bytes_[position_++];
        return true;
    }
    // Valid only after a successful ReadByte; it lets the reader return a byte that it read but
    // did not pair with a line end.
    void StepBack() override { --position_; }

    int reads = 0;

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

struct Line {
    std::string text;
    bool ended;
    bool operator==(const Line& other) const { return text == other.text && ended == other.ended; }
};

// Control bytes below 0x20 are shown as \x and hex, so a failed comparison makes a stray CR, LF or
// zero byte visible.
void PrintTo(const Line& line, std::ostream* out) {
    *out << "{\"";
    for (unsigned char c : line.text) {
        if (c < 0x20) {
            *out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        } else {
            *out << c;
        }
    }
    *out << "\", " << (line.ended ? "end" : "more") << "}";
}

// Every call until one reports the end.
std::vector<Line> ReadAll(ByteSource& source, std::size_t limit, int most = 1000) {
    std::vector<Line> lines;
    char buffer[1024];
    // The cap stops a reader that never reports the end from looping forever; the default of 1000
    // is enough for the short cases.
    for (int guard = 0; guard < most; ++guard) {
        // Preset to a value that no case produces, so the comparison shows when ReadTextLine
        // leaves it unset.
        std::size_t length = 99;
        const bool ended = ReadTextLine(source, buffer, limit, length);
        EXPECT_EQ(buffer[length], '\0') << "a zero byte follows the text";
        lines.push_back({std::string(buffer, length), ended});
        if (ended) break;
    }
    return lines;
}

std::vector<Line> ReadAll(const std::string& bytes, std::size_t limit) {
    MemoryBytes source(bytes);
    return ReadAll(source, limit);
}

struct LineCase {
    const char* what;
    std::string bytes;
    std::size_t limit;
    std::vector<Line> lines;
};

class ReadTextLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadTextLineTest, SplitsAsTheDeviceListsAreRead) {
    EXPECT_EQ(ReadAll(GetParam().bytes, GetParam().limit), GetParam().lines) << GetParam().what;
}

const std::string k50(50, 'x');

// Taken together, the cases show the rule. A CR or LF ends a line, and one following byte of the
// other kind is taken as its partner, while a second of the same kind ends an empty line. A line
// end just before the end gives a final empty line. At the limit the text is returned and its line
// end is left for the next call, so 50 x's then CR LF give three lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextLineTest,
    ::testing::Values(
        LineCase{"CR LF", "a\r\nb", 50, {{"a", false}, {"b", true}}},
        LineCase{"LF", "a\nb", 50, {{"a", false}, {"b", true}}},
        LineCase{"CR", "a\rb", 50, {{"a", false}, {"b", true}}},
        LineCase{"LF CR", "a\n\rb", 50, {{"a", false}, {"b", true}}},
        LineCase{"CR CR: two ends", "a\r\rb", 50, {{"a", false}, {"", false}, {"b", true}}},
        LineCase{"LF LF: two ends", "a\n\nb", 50, {{"a", false}, {"", false}, {"b", true}}},
        LineCase{"CR LF CR LF", "a\r\n\r\nb", 50, {{"a", false}, {"", false}, {"b", true}}},
        LineCase{"LF CR LF", "\n\r\n", 50, {{"", false}, {"", false}, {"", true}}},
        LineCase{"line end last", "a\r\n", 50, {{"a", false}, {"", true}}},
        LineCase{"CR last: no byte to pair with", "a\r", 50, {{"a", false}, {"", true}}},
        LineCase{"no line end", "abc", 50, {{"abc", true}}},
        LineCase{"nothing", "", 50, {{"", true}}},
        LineCase{"zero byte kept in the text", std::string("ab\0cd\n", 6), 50, {{std::string("ab\0cd", 5), false},
                                                                                  {"", true}}},
        LineCase{"exactly the limit, then its line end", k50 + "\r\n", 50, {{k50, false}, {"", false}, {"", true}}},
        LineCase{"pieces of the limit", std::string(120, 'y'), 50,
                 {{std::string(50, 'y'), false}, {std::string(50, 'y'), false}, {std::string(20, 'y'), true}}},
        LineCase{"one over the limit", k50 + "z\n", 50, {{k50, false}, {"z", false}, {"", true}}},
        LineCase{"a small limit", "abcd\nef", 3, {{"abc", false}, {"d", false}, {"ef", true}}}));

// The c after the lone CR must be read to rule out a pair and then given back; otherwise the
// second line would lose it.
TEST(ReadTextLineReadsTest, OneByteAtATimeAndGivesTheOddByteBack) {
    MemoryBytes source("ab\rcd");
    char buffer[64];
    std::size_t length = 0;
    EXPECT_FALSE(ReadTextLine(source, buffer, 50, length));
    EXPECT_EQ(std::string(buffer), "ab");
    EXPECT_EQ(source.reads, 4) << "a, b, CR and the c looked at as a partner";
    EXPECT_TRUE(ReadTextLine(source, buffer, 50, length));
    EXPECT_EQ(std::string(buffer), "cd") << "the c was given back";
}

// A file is read in pieces; the line ends that meet a piece's edge, and a byte given back over
// it, must come out as from a source of single bytes.
constexpr std::size_t kPiece = 64 * 1024;

struct FileCase {
    const char* what;
    std::string bytes;
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.what;
}

class FileByteSourceTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileByteSourceTest, GivesTheLinesOfOneReadPerByte) {
    testing_support::TempFolder folder;
    const std::string path = folder / "list.vmd";
    testing_support::WriteFileBytes(path, GetParam().bytes);
    platform::KernelHandle file(
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr));
    ASSERT_TRUE(file);
    FileByteSource fromFile(file.get());
    MemoryBytes fromMemory(GetParam().bytes);
    // MixedLineEnds holds about 3 × 65536 + 100 bytes at 8 or 9 bytes a line, which is over 20000
    // lines and far past ReadAll's default of 1000.
    constexpr int kMost = 100000;
    EXPECT_EQ(ReadAll(fromFile, 50, kMost), ReadAll(fromMemory, 50, kMost));
}

// Repeats a 24-byte list line and cuts it to length. Filler(kPiece - 1) stops 15 bytes into a
// line, since 65535 = 24 × 2730 + 15, so the CR appended after it is the last byte of the first
// piece and ends that partial line.
std::string Filler(std::size_t length) {
    std::string text;
    while (text.size() < length) text += "1234567: PASSWORD=abc;\r\n";
    return text.substr(0, length);
}

// Lines of every line end in turn, over several pieces.
std::string MixedLineEnds() {
    const char* ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r", "\n\n"};
    std::string text;
    // 1000000 + i keeps every number at seven digits, and i % 6 walks through the six line ends in
    // turn.
    for (int i = 0; text.size() < 3 * kPiece + 100; ++i) text += std::to_string(1000000 + i) + ends[i % 6];
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FileByteSourceTest,
    ::testing::Values(FileCase{"CR last of a piece, the next line after it", Filler(kPiece - 1) + "\r2345678"},
                      FileCase{"CR LF across the edge", Filler(kPiece - 1) + "\r\n2345678"},
                      FileCase{"LF CR across the edge", Filler(kPiece - 1) + "\n\r2345678"},
                      FileCase{"CR CR across the edge", Filler(kPiece - 1) + "\r\r2345678"},
                      FileCase{"exactly one piece, CR last", Filler(kPiece - 1) + "\r"},
                      FileCase{"CR last of the second piece", Filler(2 * kPiece - 1) + "\rx"},
                      FileCase{"mixed line ends over pieces", MixedLineEnds()}, FileCase{"empty", ""}));

}  // namespace
