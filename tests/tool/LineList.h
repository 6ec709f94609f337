#pragma once

#include <string>
#include <vector>

#include "tool/TStrings.h"

// The lines a conversion writes, kept for a test to read.
class LineList : public TStrings {
public:
    void Clear() override { lines.clear(); }
    void Append(const std::string& line) override { lines.push_back(line); }

    std::vector<std::string> lines;
};
