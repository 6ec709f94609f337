#pragma once

#include <windows.h>

#include "service/TextLineReader.h"

// An open file as a byte source: one ReadFile call per byte, a step back moves the file
// position back by one byte. The file stays owned by the caller.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(HANDLE file) : file_(file) {}

    bool ReadByte(char& byte) override {
        DWORD got = 0;
        return ::ReadFile(file_, &byte, 1, &got, nullptr) && got == 1;
    }

    void StepBack() override { ::SetFilePointer(file_, -1, nullptr, FILE_CURRENT); }

private:
    HANDLE file_;
};
