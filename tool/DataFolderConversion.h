#pragma once

#include <cstdint>
#include <string>

#include "tool/FolderSearch.h"
#include "tool/TStrings.h"

// Converts a legacy store in the data folder (path ending in a backslash) into the current
// layout, in three steps: 5-digit device folders get 7-digit names, the legacy day files inside
// 7-digit folders get current names, and legacy day files lying in the data folder move into their
// device folders. Only renames and moves; nothing is deleted, copied or replaced. Every entry
// tried gets a line in `log`, every step a heading and a summary.
void ConvertDataFolder(const std::string& dataFolder, TStrings& log);

// Renames the legacy day files of device `number` inside its 7-digit folder of the data folder;
// adds to `found` for each one met and to `renamed` for each one renamed.
void RenameFolderFiles(const std::string& dataFolder, std::int32_t number, TStrings& log, std::int32_t& found,
                       std::int32_t& renamed);
// The same over the entries that `search` gives.
void RenameFolderFiles(const std::string& dataFolder, std::int32_t number, TStrings& log, std::int32_t& found,
                       std::int32_t& renamed, FolderSearch& search);
