#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "service/Harvelo.h"
#include "support/ServiceHarness.h"
#include "support/TestSupport.h"

// A service object whose service folder is a fresh temporary folder, with the DBF and
// Passwords folders of the default settings inside it (the DBF folder made, Passwords not).
class ServiceFolderFixture : public ::testing::Test {
protected:
    ServiceFolderFixture() {
        service_.ServiceFolder = root_.Path();
        service_.DBFFolder = root_ / "DBF";
        service_.PasswordsFolder = root_ / "Passwords\\";
        service_.ClientDoneEvent.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ::CreateDirectoryA(service_.DBFFolder.c_str(), nullptr);
    }

    // A file below the service folder, with every missing folder above it.
    void File(const std::string& relativePath, const std::string& bytes) {
        const std::string path = root_ / relativePath;
        platform::ForceDirectories(platform::ExtractFilePath(path));
        testing_support::WriteFileBytes(path, bytes);
    }

    void Folder(const std::string& relativePath) { platform::ForceDirectories(root_ / relativePath); }

    std::string Read(const std::string& relativePath) { return testing_support::ReadFileBytes(root_ / relativePath); }
    bool Exists(const std::string& relativePath) { return testing_support::PathExists(root_ / relativePath); }
    std::vector<std::string> Log() { return testing_support::LogTexts(root_.Path()); }

    // Which of two entries of a folder the platform's search returns first.
    std::string FirstFound(const std::string& relativeFolder, const std::string& a, const std::string& b) {
        platform::FileSearch search;
        platform::TSearchRec found;
        for (bool more = search.FindFirst(root_ / (relativeFolder + "\\*.*"), 0x1FF, found); more;
             more = search.FindNext(found)) {
            if (found.Name == a || found.Name == b) return found.Name;
        }
        ADD_FAILURE() << "neither " << a << " nor " << b << " found";
        return "";
    }

    testing_support::TempFolder root_;
    THarvelo service_;
};
