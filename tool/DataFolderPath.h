#pragma once

#include <string>

// The folder "Data" beside the executable, with a trailing backslash: the executable's folder in
// its long form where that can be had ("C:\Tools\Data\"; "C:\Data\" in a drive's root).
std::string DataFolderPath(const std::string& exeName);

// The data folder path below a folder text that ends in a backslash.
std::string DataFolderBelow(std::string folder);
