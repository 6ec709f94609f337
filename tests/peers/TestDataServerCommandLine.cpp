/*
 * Reads the test data server's command line into ProgramOptions and holds the usage text shown
 * with errors and for --help. Every argument except --help is a name followed by its value.
 * Numbers are checked against their ranges, and fault specs are read by ParseFault. The first bad
 * argument stops the parse, and ParseCommandLine reports it through error.
 */
#include "TestDataServerCommandLine.h"

#include "DecimalText.h"

namespace peers {

const char* const kTestDataServerUsage =
    "Usage: TestDataServer.exe --root FOLDER [options]\n"
    "A data server on 127.0.0.1 for tests: one request and one reply per connection.\n"
    "\n"
    "  --root FOLDER      the store served: FOLDER\\<serial %07u>\\<serial %07u>-YYMMDD.<ext>,\n"
    "                     ext bin and sbin for kinds 1 and 2, route for kinds 3 and 4; a file\n"
    "                     \"password\" (1 to 8 bytes) in a device folder keeps that device's data\n"
    "                     from requests with another password (another size: from all)\n"
    "  --port N           the port; 0 (the default) takes an ephemeral one\n"
    "  --port-file FILE   written once listening: the port in decimal digits, no line end\n"
    "  --stop-file FILE   stop when FILE exists (looked for every 100 ms); it is deleted then\n"
    "  --max-block BYTES  the longest block of one entry (default 67108864)\n"
    "  --max-reply BYTES  the longest reply (default 524288000, at least 35)\n"
    "  --fault SPEC       the misbehaviour of every connection (default none)\n"
    "  --next SPEC        the misbehaviour of the next connection, ahead of --fault; repeat it\n"
    "                     for the connections after that one\n"
    "  --help             this text\n"
    "\n"
    "SPEC: comma-separated items\n"
    "  none               serve honestly\n"
    "  refuse             close at once after accept\n"
    "  stall              read the request, send nothing, hold the connection open\n"
    "  close-after=K      send the first K bytes of the reply, then close\n"
    "  stall-after=K      send the first K bytes of the reply, then hold the connection open\n"
    "  length=N|+D|-D     announce Length N, or the true length plus or minus D\n"
    "  type=N  count=N    write Type or Count over the header's\n"
    "  entry=I            the entry (from 0) that entry-length and serial change (default 0)\n"
    "  entry-length=N  serial=N\n"
    "  slow=P:M           send in pieces of P bytes with M ms between them\n"
    "  random=SEED[,mix=KIND+KIND...]\n"
    "                     a fault drawn per connection from SEED and the connection's number;\n"
    "                     KIND: none refuse stall stall-after close-after length table slow\n"
    "refuse, stall and random stand alone. Example: --next refuse --fault length=-5,slow=16:20\n"
    "\n"
    "Runs until the stop file appears, Ctrl+C, or it is killed; prints one line per connection.\n"
    "Exit code 0 after a stop, 1 when it cannot listen, 2 for bad arguments.\n";

bool ParseCommandLine(const std::vector<std::string>& arguments, ProgramOptions& options, std::string& error) {
    // Starts from the defaults on every call, so nothing from an earlier parse is carried over.
    options = ProgramOptions{};
    auto fail = [&error](const std::string& reason) {
        error = reason;
        return false;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help") {
            options.Help = true;
            continue;
        }
        // A name with nothing after it: names starting with "--" are told that they need a value,
        // and anything else is reported as unknown.
        if (i + 1 >= arguments.size()) {
            return fail(name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name);
        }
        // Takes the value as well, so the loop continues with the next name.
        const std::string& value = arguments[++i];
        std::uint64_t number = 0;
        Fault fault;
        if (name == "--root") {
            options.Server.Root = value;
        } else if (name == "--port-file") {
            options.PortFile = value;
        } else if (name == "--stop-file") {
            options.StopFile = value;
        } else if (name == "--port") {
            // 65535 is the largest value allowed, and 0 is let through to ask for an ephemeral
            // port.
            if (!ParseDecimal(value, 65535, number)) return fail("bad port " + value);
            options.Server.Port = static_cast<std::uint16_t>(number);
        } else if (name == "--max-block") {
            // Any 64-bit count is allowed except 0, since a block limit of 0 could carry no bytes.
            if (!ParseDecimal(value, ~0ull, number) || number < 1) return fail("bad block limit " + value);
            options.Server.Limits.MaxBlock = number;
        } else if (name == "--max-reply") {
            // The reply limit must fit 32 bits and be at least kMinReplyLimit; the usage text
            // gives that as 35.
            if (!ParseDecimal(value, 0xFFFFFFFFull, number) || number < kMinReplyLimit) {
                return fail("bad reply limit " + value);
            }
            options.Server.Limits.MaxReply = number;
        } else if (name == "--fault" || name == "--next") {
            // ParseFault writes its own reason into error, so fail is not used here.
            if (!ParseFault(value, fault, error)) return false;
            if (name == "--fault") {
                options.EveryConnection = fault;
            } else {
                // Each --next adds to the queue in the order given, so the first one applies to
                // the first connection.
                options.NextConnections.push_back(fault);
            }
        } else {
            return fail("unknown argument " + name);
        }
    }
    // --help needs no root; every other run must name one.
    if (!options.Help && options.Server.Root.empty()) return fail("--root is missing");
    return true;
}

}  // namespace peers
