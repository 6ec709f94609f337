#pragma once

#include <string>

// The lines a conversion writes to: the window's memo in the program, a plain list in tests.
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual void Clear() = 0;
    // One line at the end; a line that begins with CR LF shows an empty line before it.
    virtual void Append(const std::string& line) = 0;
};
