/*
 * Starts the TestDataServer program as a real child process and checks it from outside. The
 * Program class launches it with stdout and stderr sent to one file. The tests talk to it over
 * loopback TCP through Exchange and read that file afterwards. The first test follows a whole run:
 * the port file appears, a scripted fault cuts one reply short, the next reply is served whole,
 * and the stop file ends the process with code 0. The parameterized test feeds bad command lines
 * and expects exit code 2 and a message naming the program.
 */
#include "WireClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Handle.h"
#include "support/AwaitWork.h"
#include "support/TestSupport.h"

using peers_test::Exchange;
using peers_test::RequestBytes;
using testing_support::PathExists;
using testing_support::ProgramFolder;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

// Wraps text in double quotes so an argument with spaces stays one argument on the command line. A
// quote inside the text is not escaped.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Runs TestDataServer.exe with its output going to a file.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::string& outputFile) {
        std::string commandLine = Quoted(ProgramFolder() + "\\TestDataServer.exe");
        for (const std::string& argument : arguments) commandLine += " " + Quoted(argument);
        // The output handle must be inheritable, and CreateProcessA below passes TRUE for
        // inheritance, or the child could not write to it.
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        // CREATE_ALWAYS empties an output file left from before. The shared access lets the test
        // read the file while the child still holds it open.
        output_.reset(::CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output_.get();
        startup.hStdError = output_.get();
        PROCESS_INFORMATION started{};
        // CreateProcessA may modify the command line buffer, so it gets the string's own writable
        // storage.
        if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &startup, &started)) {
            throw std::runtime_error("cannot start " + commandLine);
        }
        process_.reset(started.hProcess);
        // Only the process handle is kept. The thread handle goes into a KernelHandle that ends
        // with the constructor.
        platform::KernelHandle thread(started.hThread);
    }
    ~Program() {
        // A process still running when the test ends is forced to exit with code 99. It then gets
        // up to 5 seconds to finish, so its files are no longer held.
        if (::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.get(), 99);
        ::WaitForSingleObject(process_.get(), 5000);
    }

    // Any wait result but WAIT_OBJECT_0 counts as still running, a failed wait included.
    bool Ended() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

    // The exit code, or STILL_ACTIVE when it has not ended within the time.
    DWORD WaitForExit(DWORD timeoutMs) {
        ::WaitForSingleObject(process_.get(), timeoutMs);
        // Starts as STILL_ACTIVE, so a failed GetExitCodeProcess also reads as not ended.
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    platform::KernelHandle output_;
    platform::KernelHandle process_;
};

TEST(TestDataServerProgramTest, WritesItsPortServesScriptedFaultsAndStopsOnTheStopFile) {
    TempFolder folder;
    const std::string root = folder / "store";
    ::CreateDirectoryA(root.c_str(), nullptr);
    ::CreateDirectoryA((root + "\\0012345").c_str(), nullptr);
    WriteFileBytes(root + "\\0012345\\0012345-240115.bin", "0123456789");
    const std::string portFile = folder / "port.txt";
    const std::string stopFile = folder / "stop";
    // --next applies close-after=5 to the following connection only, so connection 2 runs with no
    // fault. --max-block 4 caps each data block at 4 bytes.
    Program program({"--root", root, "--port-file", portFile, "--stop-file", stopFile, "--next", "close-after=5",
                     "--max-block", "4"},
                    folder / "output.txt");

    // Waits up to 10 seconds for the port file and gives up at once if the program ends first. On
    // failure it shows the exit code and the output.
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return PathExists(portFile); },
                                                   [&] { return program.Ended(); }, 10000, "the server"))
        << "exit code " << program.WaitForExit(0) << ", output:\n"
        << testing_support::ReadFileBytesOrEmpty(folder / "output.txt");
    const std::string portText = ReadFileBytes(portFile);
    const int port = std::stoi(portText);
    // stoi stops at the first non-digit. Comparing the text with the number printed back therefore
    // rejects a trailing newline, spaces or leading zeros.
    ASSERT_EQ(portText, std::to_string(port)) << "digits only";

    // One entry for serial 12345, date 150124 and data from offset 3, matching the 10-byte file
    // 0012345-240115.bin written above.
    const std::string request = RequestBytes(2, {{12345, "        ", "150124", 3}});
    const auto first = Exchange(static_cast<std::uint16_t>(port), request);
    // close-after=5 sends only the first 5 of the 38 reply bytes and then closes.
    EXPECT_EQ(first.Received.size(), 5u);
    EXPECT_TRUE(first.Closed);
    const auto second = Exchange(static_cast<std::uint16_t>(port), request);
    EXPECT_TRUE(second.Closed);
    // 38 bytes are a 10-byte header, a 24-byte entry and 4 data bytes, since --max-block 4 allows
    // no more.
    ASSERT_EQ(second.Received.size(), 10u + 24 + 4) << "one block of 4 bytes, the limit";
    // Start and End are little-endian 32-bit values 14 bytes into the entry. Reading 4 bytes from
    // offset 3 ends at 7.
    EXPECT_EQ(second.Received.substr(10 + 14, 8), std::string("\x03\0\0\0\x07\0\0\0", 8)) << "Start 3, End 7";
    // More is set because the file's 10 bytes go on past offset 7.
    EXPECT_EQ(second.Received[10 + 22], 1) << "More";
    // Bytes 3 to 6 of the file's 0123456789.
    EXPECT_EQ(second.Received.substr(34), "3456");

    // Creating the stop file ends the server, which removes the file and exits with code 0.
    WriteFileBytes(stopFile, "");
    EXPECT_EQ(program.WaitForExit(10000), 0u);
    EXPECT_FALSE(PathExists(stopFile));
    const std::string output = ReadFileBytes(folder / "output.txt");
    // The log must name the same port that was written to the port file.
    EXPECT_NE(output.find("listening on 127.0.0.1:" + portText), std::string::npos) << output;
    EXPECT_NE(output.find("connection 1: kind 2, serials 12345; fault close-after=5; reply 38 bytes, sent 5"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("connection 2: kind 2, serials 12345; fault none; reply 38 bytes, sent 38, closed"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("stopped"), std::string::npos) << output;
}

struct BadArguments {
    const char* Name;
    std::vector<std::string> Arguments;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const BadArguments& c, std::ostream* out) {
    *out << c.Name;
}

class TestDataServerArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(TestDataServerArgumentsTest, EndWithCode2AndTheUsage) {
    TempFolder folder;
    std::vector<std::string> arguments = GetParam().Arguments;
    for (std::string& argument : arguments) {
        // Each FOLDER argument is replaced with this test's temporary folder path, so cases that
        // need an existing root get one.
        if (argument == "FOLDER") argument = folder.Path();
    }
    Program program(arguments, folder / "output.txt");
    // Every bad command line must end with code 2 within 10 seconds, and the output must hold a
    // message beginning with the program name.
    EXPECT_EQ(program.WaitForExit(10000), 2u);
    EXPECT_NE(ReadFileBytes(folder / "output.txt").find("TestDataServer: "), std::string::npos);
}

// The lambda names each instance after its Name field, so a failing case shows as, for example,
// PortTooLarge.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, TestDataServerArgumentsTest,
    ::testing::Values(BadArguments{"NoRoot", {"--port", "0"}},
                      BadArguments{"MissingRootFolder", {"--root", "C:\\no such folder here"}},
                      BadArguments{"PortTooLarge", {"--root", "FOLDER", "--port", "65536"}},
                      BadArguments{"ReplyLimitTooSmall", {"--root", "FOLDER", "--max-reply", "34"}},
                      BadArguments{"BadFault", {"--root", "FOLDER", "--fault", "sideways"}},
                      BadArguments{"ValueMissing", {"--root"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
