#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReplyPlan.h"

// The served store on disk: <root>\<serial %07u>\<serial %07u>-YYMMDD.<ext>, and an optional
// file "password" in the device folder.
namespace peers {

// True for "<serial %07u>-YYMMDD.<ext>" with one of the extensions in any letter case; gives
// the date digits and the extension's index.
bool ParseStoredDayFileName(const std::string& name, std::uint32_t serial, const std::vector<std::string>& extensions,
                            std::string& date, std::uint8_t& extIndex);

std::string DeviceFolderPath(const std::string& root, std::uint32_t serial);

// The device's day files with these extensions, in no particular order; none when the
// folder is missing.
std::vector<StoredDayFile> FindDayFiles(const std::string& root, std::uint32_t serial,
                                        const std::vector<std::string>& extensions);

enum class DevicePassword { None, Set, Unusable };

// The device's password padded with blanks to 8 bytes, from a "password" file of 1 to 8
// bytes. Unusable when the file has another size or cannot be read: nobody gets that
// device's data then.
DevicePassword ReadDevicePassword(const std::string& root, std::uint32_t serial, std::string& padded);

// Exactly count bytes of the file from start on; false when the file holds fewer.
bool ReadFileRange(const std::string& path, std::uint64_t start, std::uint32_t count, char* destination);

}  // namespace peers
