#pragma once

#include <string>

namespace platform {

// 8-bit paths in the ANSI code page, joined with "\".

bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);

// One folder level; false when it cannot be made (also when it exists already).
bool CreateDir(const std::string& path);

// The folder and every missing level above it; true when the folder exists afterwards.
bool ForceDirectories(const std::string& path);

// The text up to and including the last "\" or ":"; empty when there is none.
std::string ExtractFilePath(const std::string& fileName);

// Moves a file or a folder with its contents; never replaces an existing entry.
bool RenameFile(const std::string& oldName, const std::string& newName);

// The running program's full path; empty when it does not fit the buffer.
std::string ModuleFileName();

// Every trailing backslash removed, one at a time from the end.
std::string ExcludeTrailingBackslashes(std::string path);

}  // namespace platform
