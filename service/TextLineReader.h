#pragma once

#include <cstddef>

// Where the line reader takes its bytes from, one at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // False at the end of the bytes, or when they cannot be read.
    virtual bool ReadByte(char& byte) = 0;
    // Gives the byte read last back, so that the next read returns it again.
    virtual void StepBack() = 0;
};

// Reads one line: CR, LF, CR LF and LF CR each end a line (the pair taken as one end), and
// after `limit` bytes without a line end those bytes are the line. The text, without its line
// end, is stored in `buffer` (at least limit + 1 bytes) followed by a zero byte, its length in
// `length`. True when the bytes ended before a line end was met.
bool ReadTextLine(ByteSource& source, char* buffer, std::size_t limit, std::size_t& length);
