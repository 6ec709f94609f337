#pragma once

#include <string>

// The executable path as the service control manager holds it, without the one pair of
// enclosing quotes that installing writes. Nothing else (arguments, say) is split off.
std::string UnquotedPath(const std::string& registeredPath);

// The folder of that executable, without trailing backslashes: C:\Svc for "C:\Svc\Harvelo.exe",
// C: for C:\Harvelo.exe.
std::string FolderOfRegisteredPath(const std::string& registeredPath);
