/*
 * Runs the test data server as a console program. It parses the arguments, starts a DataServer
 * with the fault settings, and reports its port through an optional file and a printed line. It
 * then waits until Ctrl+C sets the shared event or the stop file appears. Exit codes are 0 after a
 * stop or --help, 1 when the server cannot start or the port file cannot be written, and 2 for bad
 * arguments or a missing root.
 */
#include "DataServer.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "TestDataServerCommandLine.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"

namespace {

// Set by main before the handler is installed; the console handler signals this event.
HANDLE g_interrupted = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    ::SetEvent(g_interrupted);
    // TRUE marks the event as handled, so the default handler does not end the process before Stop
    // runs.
    return TRUE;
}

// Through a temporary file and a rename, so that a reader never sees half of it.
bool WritePortFile(const std::string& path, std::uint16_t port) {
    const std::string temporary = path + ".tmp";
    const std::string text = std::to_string(port);
    {
        // The handle is closed at the end of this block, before the rename, so the whole text has
        // been written by then.
        platform::KernelHandle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
            return false;
        }
    }
    // Replaces a port file left by an earlier run.
    return ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    // Flushed at once, so a test reading the output through a pipe sees each line as soon as it is
    // printed.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    peers::ProgramOptions options;
    std::string error;
    if (!peers::ParseCommandLine(arguments, options, error)) {
        std::fprintf(stderr, "TestDataServer: %s\n\n%s", error.c_str(), peers::kTestDataServerUsage);
        return 2;
    }
    if (options.Help) {
        std::fputs(peers::kTestDataServerUsage, stdout);
        return 0;
    }
    if (!platform::DirectoryExists(options.Server.Root)) {
        std::fprintf(stderr, "TestDataServer: no folder %s\n", options.Server.Root.c_str());
        return 2;
    }

    // A manual-reset event that starts unsignalled; once set, it stays set, so the wait loop below
    // sees it.
    platform::KernelHandle interrupted(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    g_interrupted = interrupted.get();
    ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);

    options.Server.Log = PrintLine;
    try {
        peers::DataServer server(options.Server);
        server.SetFault(options.EveryConnection);
        // Queued faults apply to the next connections ahead of the fault set for every connection.
        for (const peers::Fault& fault : options.NextConnections) server.QueueFault(fault);
        // Port() is known once the server is constructed, so the port file is written only after
        // the server is listening.
        if (!options.PortFile.empty() && !WritePortFile(options.PortFile, server.Port())) {
            std::fprintf(stderr, "TestDataServer: cannot write %s\n", options.PortFile.c_str());
            return 1;
        }
        PrintLine("listening on 127.0.0.1:" + std::to_string(server.Port()));
        constexpr DWORD kStopFilePollMs = 100;
        // Wakes every 100 ms to look for the stop file; the loop ends at once when the event is
        // set.
        while (::WaitForSingleObject(interrupted.get(), kStopFilePollMs) == WAIT_TIMEOUT) {
            if (!options.StopFile.empty() && platform::FileExists(options.StopFile)) {
                ::DeleteFileA(options.StopFile.c_str());
                break;
            }
        }
        server.Stop();
        PrintLine("stopped");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "TestDataServer: %s\n", failure.what());
        return 1;
    }
    return 0;
}
