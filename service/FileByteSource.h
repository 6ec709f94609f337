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

    // A failed read ends the bytes as the end of the file does. A step back follows a byte read,
    // so it never reaches before the piece that holds that byte.
    bool Refill() {
        DWORD got = 0;
        if (!::ReadFile(file_, buffer_, static_cast<DWORD>(kPieceSize), &got, nullptr)) got = 0;
        filled_ = got;
        position_ = 0;
        return got > 0;
    }

    HANDLE file_;
    char buffer_[kPieceSize];
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};
