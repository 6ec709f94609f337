#pragma once

#include <string>
#include <vector>

#include "DataServer.h"
#include "Fault.h"

namespace peers {

struct ProgramOptions {
    DataServerOptions Server;
    std::string PortFile;
    std::string StopFile;
    Fault EveryConnection;
    std::vector<Fault> NextConnections;
    bool Help = false;
};

extern const char* const kTestDataServerUsage;

// The arguments after the program name; false with a reason for anything it cannot take.
bool ParseCommandLine(const std::vector<std::string>& arguments, ProgramOptions& options, std::string& error);

}  // namespace peers
