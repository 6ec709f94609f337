#pragma once

#include <windows.h>

#include <cstddef>

#include "service/TextLineReader.h"

// An open file as a byte source, read from its current position in pieces of 64 KiB: the same
// bytes as one read call per byte, without a call to the system for each. A step back returns
// the byte read last again. The file stays owned by the caller.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(HANDLE file) : file_(file) {}

    bool ReadByte(char& byte) override {
        if (position_ == filled_ && !Refill()) return false;
        byte = buffer_[position_++];
        return true;
    }

    void StepBack() override {
        if (position_ > 0) --position_;
    }

private:
    static constexpr std::size_t kPieceSize = 64 * 1024;

    // A failed read ends the bytes as the end of the file does. The last byte of the piece before
    // stays in front, so that a step back over the piece's start finds it.
    bool Refill() {
        std::size_t keep = 0;
        if (filled_ > 0) {
            buffer_[0] = buffer_[filled_ - 1];
            keep = 1;
        }
        DWORD got = 0;
        if (!::ReadFile(file_, buffer_ + keep, static_cast<DWORD>(kPieceSize), &got, nullptr) || got == 0) {
            position_ = filled_ = keep;
            return false;
        }
        filled_ = keep + got;
        position_ = keep;
        return true;
    }

    HANDLE file_;
    char buffer_[kPieceSize + 1];
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};
