/*
 * Helpers for whole-poll tests through a proxy. They copy proxy settings into service_, find a
 * loopback port with no listener, add a dead server entry and a data server with a prepared store,
 * snapshot folders for comparison, and build the expected log lines of a pass. Folder snapshots
 * are maps keyed by relative path, so comparisons do not depend on the order the system lists
 * files in.
 */
#include "ProxyPollFixture.h"

#include <windows.h>

#include "platform/Handle.h"

namespace proxy_tests {

namespace {

// Recurses into subfolders, extending prefix with a backslash. It skips the "." and ".." entries;
// a folder that cannot be listed adds nothing.
void CollectFiles(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& files) {
    WIN32_FIND_DATAA data;
    platform::FindHandle search(::FindFirstFileA((folder + "\\*").c_str(), &data));
    if (!search) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CollectFiles(folder + "\\" + name, prefix + name + "\\", files);
        } else {
            files[prefix + name] = testing_support::ReadFileBytes(folder + "\\" + name);
        }
    } while (::FindNextFileA(search.get(), &data));
}

}  // namespace

// Binding to port 0 lets the system pick a free loopback port, read back by getsockname. The
// socket never listens and closes when the handle goes out of scope, so nothing answers on that
// port.
std::uint16_t ProxyPollFixture::ClosedPort() {
    peers::WinsockSession winsock;
    peers::SocketHandle socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free port");
    }
    return ntohs(address.sin_port);
}

std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    CollectFiles(folder, "", files);
    return files;
}

void ProxyPollFixture::UseProxy(const std::string& host, std::uint16_t port, std::int32_t version,
                                const std::string& user, const std::string& password) {
    service_.UseProxy = true;
    service_.ProxyHost = host;
    service_.ProxyPort = port;
    service_.ProxyVersion = version;
    service_.ProxyUser = user;
    service_.ProxyPassword = password;
}

const TServerEntry& ProxyPollFixture::AddDeadServer() {
    return AddServer("127.0.0.1", ClosedPort(), {12345});
}

Lines ProxyPollFixture::AddDataServerWithStore() {
    // Blocks of up to 200,000 bytes, so that the relay carries each in many pieces and the
    // server needs four exchanges.
    peers::ReplyLimits limits;
    limits.MaxBlock = 200000;
    AddDataServer({12345, 54321}, limits);
    // AddDataServer appends, so the new server is the last entry.
    const std::size_t server = servers_.size() - 1;
    PutServerFile(server, 12345, "0012345-240114.sbin", Pattern(250000, 11));
    PutServerFile(server, 12345, "0012345-240115.bin", Pattern(500000, 12));
    PutServerFile(server, 54321, "0054321-240115.bin", Pattern(300000, 13));
    // Begun by an earlier poll: only the rest comes.
    PutLocalFile(54321, "0054321-240115.bin", Pattern(300000, 13).substr(0, 120000));
    return {BlockLine(12345, "140124", 200000), BlockLine(54321, "150124", 180000),
            BlockLine(12345, "140124", 50000),  BlockLine(12345, "150124", 200000),
            BlockLine(12345, "150124", 200000), BlockLine(12345, "150124", 100000)};
}

void ProxyPollFixture::ExpectStoreCopied() const {
    const auto served = FilesBelow(serverRoots_.front());
    // Requiring the three served files keeps two empty folders from comparing equal.
    ASSERT_EQ(served.size(), 3u);
    EXPECT_EQ(FilesBelow(service_.DataFolder), served);
}

std::string ProxyPollFixture::Ask(const TServerEntry& server) {
    return "Запрос данных с сервера " + server.Address + ":" + std::to_string(server.Port);
}

// For example Pass({{a, b}, {c}}) gives the opening line, a, b, c, then the closing line.
Lines ProxyPollFixture::Pass(std::initializer_list<Lines> parts) {
    Lines lines{"Начало приёма…"};
    for (const Lines& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    lines.push_back("Приём завершён");
    return lines;
}

}  // namespace proxy_tests
