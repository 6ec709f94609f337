/*
 * Derives the service folder from the executable path that the service control manager holds. One
 * pair of enclosing quotes is stripped, then the file name and any trailing backslashes.
 */
#include "service/ServiceFolderPath.h"

#include "platform/FileSystem.h"

std::string UnquotedPath(const std::string& registeredPath) {
    // Quotes are removed only when both ends have one, so a path that only starts with a quote
    // stays as it is.
    if (registeredPath.size() >= 2 && registeredPath.front() == '"' && registeredPath.back() == '"') {
        return registeredPath.substr(1, registeredPath.size() - 2);
    }
    return registeredPath;
}

std::string FolderOfRegisteredPath(const std::string& registeredPath) {
    return platform::ExcludeTrailingBackslashes(platform::ExtractFilePath(UnquotedPath(registeredPath)));
}
