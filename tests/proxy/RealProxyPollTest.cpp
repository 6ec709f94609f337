#include <cstdlib>

#include "ProxyPollFixture.h"
#include "support/Facilities.h"

// Whole polls through real SOCKS servers that real-proxies-test.sh starts on loopback before it
// runs this program, telling it their ports and accounts through the environment:
//   HARVELO_DANTE_PORT, HARVELO_DANTE_USER, HARVELO_DANTE_PASSWORD (dante: SOCKS 4 without a
//     method, SOCKS 5 with the user name method against a throwaway system account; the user
//     is empty when no account could be made),
//   HARVELO_MICROSOCKS_PORT, HARVELO_MICROSOCKS_USER, HARVELO_MICROSOCKS_PASSWORD (SOCKS 5 only).
namespace proxy_tests {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct RealProxy {
    std::uint16_t port = 0;
    std::string user;
    std::string password;
};

RealProxy ProxyFromEnvironment(const std::string& prefix) {
    RealProxy proxy;
    proxy.port = static_cast<std::uint16_t>(std::atoi(Environment((prefix + "_PORT").c_str()).c_str()));
    proxy.user = Environment((prefix + "_USER").c_str());
    proxy.password = Environment((prefix + "_PASSWORD").c_str());
    return proxy;
}

struct RealCase {
    const char* name;
    const char* server;  // the environment's prefix
    int version;
    bool needsAccount;
    bool wrongPassword;
    const char* deadServerFailure;  // what the proxy's refusal to reach a closed port reads as
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class RealProxyPollTest : public ProxyPollFixture, public ::testing::WithParamInterface<RealCase> {
protected:
    void SetUp() override {
        const RealCase& c = GetParam();
        proxy_ = ProxyFromEnvironment(c.server);
        ASSERT_NE(proxy_.port, 0) << c.server << "_PORT is not set: run by real-proxies-test.sh";
        if (c.needsAccount) {
            REQUIRE_FACILITY(!proxy_.user.empty(),
                             std::string(c.server) + " has no user name account (the script makes one only as root)");
        }
        UseProxy("127.0.0.1", proxy_.port, c.version, c.version == 4 ? "harvelo" : proxy_.user,
                 c.wrongPassword ? proxy_.password + "x" : proxy_.password);
    }

    RealProxy proxy_;
};

TEST_P(RealProxyPollTest, CopiesTheStoreOrIsRefused) {
    const RealCase& c = GetParam();
    const TServerEntry& dead = AddDeadServer();
    const Lines blocks = AddDataServerWithStore();
    const TServerEntry& live = *service_.Servers[1];
    Poll();
    if (c.wrongPassword) {
        EXPECT_EQ(Log(), Pass({{Ask(dead), "Доступ запрещён прокси-сервером", Ask(live), "Доступ запрещён прокси-сервером"}}));
        EXPECT_EQ(servers_[0]->AcceptedConnections(), 0u);
        EXPECT_EQ(FilesBelow(service_.DataFolder).size(), 1u) << "only the file begun before";
        return;
    }
    EXPECT_EQ(Log(), Pass({{Ask(dead), c.deadServerFailure, Ask(live)}, blocks}));
    ExpectStoreCopied();
    EXPECT_EQ(servers_[0]->AcceptedConnections(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RealProxyPollTest,
    ::testing::Values(
        RealCase{"DanteSocks4", "HARVELO_DANTE", 4, false, false, "Ошибка прокси-сервера 91 (Запрос отклонён)"},
        RealCase{"DanteSocks5UserName", "HARVELO_DANTE", 5, true, false, "Ошибка прокси-сервера 5 (Отказ в соединении)"},
        RealCase{"DanteSocks5WrongPassword", "HARVELO_DANTE", 5, true, true, nullptr},
        RealCase{"MicrosocksSocks5UserName", "HARVELO_MICROSOCKS", 5, false, false,
                 "Ошибка прокси-сервера 5 (Отказ в соединении)"},
        RealCase{"MicrosocksSocks5WrongPassword", "HARVELO_MICROSOCKS", 5, false, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace proxy_tests
