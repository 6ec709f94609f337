#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PollFixture.h"

namespace proxy_tests {

using Lines = std::vector<std::string>;

// Every file below a folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder);

// Whole polls through a proxy, set up as the service would hand it to the client.
class ProxyPollFixture : public PollFixture {
protected:
    // The service's proxy settings, copied into the client by StartClientThread.
    void UseProxy(const std::string& host, std::uint16_t port, std::int32_t version, const std::string& user = {},
                  const std::string& password = {});

    // A loopback port where nothing listens.
    static std::uint16_t ClosedPort();
    // A server entry where nothing listens.
    const TServerEntry& AddDeadServer();
    // A data server whose store needs several exchanges, one local file already begun;
    // the log lines of its blocks, in order.
    Lines AddDataServerWithStore();
    // The local store holds exactly the data server's files (the first data server added).
    void ExpectStoreCopied() const;

    static std::string Ask(const TServerEntry& server);
    // The log of one pass: its first line, the parts in order, its last line.
    static Lines Pass(std::initializer_list<Lines> parts);
};

}  // namespace proxy_tests
