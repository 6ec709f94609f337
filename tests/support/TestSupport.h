#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void RemoveTree(const std::string& path);

std::string ReadFileBytes(const std::string& path);
// The file's bytes, or nothing when there is no such file.
std::string ReadFileBytesOrEmpty(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// The folder of the running test executable: the programs are built beside it.
std::string ProgramFolder();

// Dispatches the calling thread's messages until done() holds or the time is up.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Looks at done() every pauseMs until it holds or the time is up; dispatches nothing.
bool PollUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD pauseMs);

// n bytes of a pattern that differs by seed.
std::string Pattern(std::size_t n, std::uint32_t seed);

// Lines of a CR LF text, without their line ends.
std::vector<std::string> SplitCrLfLines(const std::string& text);

}  // namespace testing_support
