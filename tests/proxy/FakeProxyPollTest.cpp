/*
 * Runs whole in-process polls with the service set to reach its data servers through a fake SOCKS
 * proxy on loopback, or through a proxy that cannot be reached. Each parameterised suite covers
 * one outcome: no proxy reachable, every exchange relayed, or the first server's negotiation
 * failing while the next server is still fetched. A last test covers a refused password. The
 * checks compare the log, the proxy's record of each connection and the connections the data
 * servers accepted.
 */
#include "FakeSocksProxy.h"
#include "ProxyPollFixture.h"
#include "support/ScriptedPeer.h"

using testing_support::Bytes;

// Whole polls through fake proxies on loopback: the proxy is reached as the service's settings
// say, and what it reports or relays ends the exchange as a direct one would.
namespace proxy_tests {
namespace {

// Formats an address the way the proxy records a relayed destination, for comparison with
// Destination.
std::string Loopback(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

class FakeProxyPollTest : public ProxyPollFixture {};

// The proxy cannot be reached: every server fails alike, none is connected.
struct UnreachableCase {
    const char* name;
    const char* host;
    bool closedPort;  // else the default port 1080
    const char* failure;
};
// Names each case in the test output.
void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.name; }

class UnreachableProxyTest : public FakeProxyPollTest, public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(UnreachableProxyTest, EveryServerLogsTheProxyFailure) {
    const UnreachableCase& c = GetParam();
    AddDataServer({12345});
    AddDataServer({12345});
    // The host cases use port 1080; the closed-port case points at a loopback port where nothing
    // listens. The third argument is the SOCKS version, as in the relay cases.
    UseProxy(c.host, c.closedPort ? ClosedPort() : 1080, 5);
    Poll();
    EXPECT_EQ(Log(), Pass({{Ask(*service_.Servers[0]), c.failure, Ask(*service_.Servers[1]), c.failure}}));
    // Neither data server is connected, so each failure came before any relay.
    EXPECT_EQ(servers_[0]->AcceptedConnections() + servers_[1]->AcceptedConnections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachableProxyTest,
    ::testing::Values(
        UnreachableCase{"AllOnesAddress", "255.255.255.255", false, "Невозможно определить ip-адрес прокси-сервера"},
        UnreachableCase{"UnknownName", "no-such-proxy.invalid", false, "Невозможно определить ip-адрес прокси-сервера"},
        UnreachableCase{"ClosedPort", "127.0.0.1", true, "Ошибка подключения к прокси-серверу"}),
    [](const auto& info) { return std::string(info.param.name); });

// Through a proxy that relays: the store ends up as the server's, every exchange on a
// connection of its own, each negotiated with the settings the service holds.
struct RelayCase {
    const char* name;
    const char* host;
    int version;
    const char* user;
    const char* password;
};
void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.name; }

class RelayingProxyTest : public FakeProxyPollTest, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(RelayingProxyTest, CopiesTheStoreThroughTheProxy) {
    const RelayCase& c = GetParam();
    FakeSocksProxy proxy({c.version, c.user, c.password});
    UseProxy(c.host, proxy.Port(), c.version, c.user, c.password);
    const Lines blocks = AddDataServerWithStore();
    Poll();
    EXPECT_EQ(Log(), Pass({{Ask(*service_.Servers[0])}, blocks}));
    ExpectStoreCopied();
    const auto connections = proxy.Connections();
    // The test expects four exchanges for this store, each on a connection of its own. The data
    // server accepts exactly as many connections as the proxy relayed.
    EXPECT_EQ(connections.size(), 4u);
    EXPECT_EQ(servers_[0]->AcceptedConnections(), connections.size());
    for (const ProxiedConnection& connection : connections) {
        EXPECT_TRUE(connection.Relayed);
        EXPECT_EQ(connection.Destination, Loopback(servers_[0]->Port()));
        EXPECT_EQ(connection.User, c.user);
        if (c.version == 5) {
            // The offered methods are expected to be the same two bytes whether or not a user is
            // set.
            EXPECT_EQ(connection.Methods, Bytes({0, 2}));
            // Only version 5 carries a password; for version 4 only the user is checked.
            EXPECT_EQ(connection.Password, c.password);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayingProxyTest,
                         ::testing::Values(RelayCase{"Socks4", "127.0.0.1", 4, "", ""},
                                           RelayCase{"Socks4UserId", "127.0.0.1", 4, "harvelo", ""},
                                           RelayCase{"Socks5", "127.0.0.1", 5, "", ""},
                                           RelayCase{"Socks5ProxyByName", "localhost", 5, "", ""},
                                           RelayCase{"Socks5UserAndPassword", "127.0.0.1", 5, "loader", "s3cret"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first server's negotiation fails: its text is logged once and the next server is asked
// through the same proxy.
struct NegotiationCase {
    const char* name;
    int version;
    const char* firstAddress;  // nullptr: 127.0.0.1 with a port where nothing listens
    const char* answer;        // nullptr: the proxy negotiates honestly
    // A length kept beside the text lets an answer hold zero bytes; the ANSWER macro fills both.
    std::size_t answerLength;
    const char* failure;
};
void PrintTo(const NegotiationCase& c, std::ostream* os) { *os << c.name; }

class NegotiationFailureTest : public FakeProxyPollTest, public ::testing::WithParamInterface<NegotiationCase> {};

TEST_P(NegotiationFailureTest, IsLoggedOnceAndTheNextServerIsAsked) {
    const NegotiationCase& c = GetParam();
    FakeSocksProxy proxy({c.version, "", ""});
    // The queued answer is what the first server's negotiation gets. The four connections that
    // follow are still relayed.
    if (c.answer != nullptr) proxy.QueueAnswer(std::string(c.answer, c.answerLength));
    UseProxy("127.0.0.1", proxy.Port(), c.version);
    // Without an address, the first server sits at a loopback port where nothing listens, so the
    // proxy itself reports the refusal. With an address, the server is added at port 2226.
    const TServerEntry& first = c.firstAddress != nullptr ? AddServer(c.firstAddress, 2226, {12345}) : AddDeadServer();
    const Lines blocks = AddDataServerWithStore();
    Poll();
    EXPECT_EQ(Log(), Pass({{Ask(first), c.failure, Ask(*service_.Servers[1])}, blocks}));
    ExpectStoreCopied();
    const auto connections = proxy.Connections();
    // Five connections: the first fails, then four are relayed to the data server.
    ASSERT_EQ(connections.size(), 5u);
    EXPECT_FALSE(connections[0].Relayed);
    EXPECT_EQ(servers_[0]->AcceptedConnections(), 4u);
}

// Passes a literal and its length without the terminator. An empty literal gives length 0, so the
// proxy closes without any answer.
#define ANSWER(bytes) bytes, sizeof bytes - 1
INSTANTIATE_TEST_SUITE_P(
    Cases, NegotiationFailureTest,
    ::testing::Values(
        NegotiationCase{"Socks4DestinationRefused", 4, nullptr, nullptr, 0, "Ошибка прокси-сервера 91 (Запрос отклонён)"},
        NegotiationCase{"Socks5DestinationRefused", 5, nullptr, nullptr, 0, "Ошибка прокси-сервера 5 (Отказ в соединении)"},
        // An address with other separators is a name: SOCKS 4 resolves it itself, SOCKS 5 leaves it
        // to the proxy.
        NegotiationCase{"Socks4NameNotResolved", 4, "10_0_0_1", nullptr, 0, "Невозможно определить ip-адрес удалённого сервера"},
        NegotiationCase{"Socks5NameTheProxyCannotResolve", 5, "10_0_0_1", nullptr, 0, "Ошибка прокси-сервера 4 (Хост недоступен)"},
        NegotiationCase{"Socks4ReplyOfVersion4", 4, "127.0.0.1", ANSWER("\x04\x5A\0\0\0\0\0\0"), "Ошибка связи с прокси-сервером"},
        NegotiationCase{"Socks4UnknownCode", 4, "127.0.0.1", ANSWER("\0\x59\0\0\0\0\0\0"), "Неизвестная ошибка прокси-сервера 89"},
        NegotiationCase{"Socks5NoAcceptableMethod", 5, "127.0.0.1", ANSWER("\x05\xFF"), "Нет применимых методов аутентификации прокси-сервера"},
        NegotiationCase{"Socks5Gssapi", 5, "127.0.0.1", ANSWER("\x05\x01"), "Неизвестный метод аутентификации прокси-сервера 1"},
        NegotiationCase{"Socks5ClosesAfterTheOffer", 5, "127.0.0.1", ANSWER(""), "Ошибка связи с прокси-сервером"},
        NegotiationCase{"Socks5ShortChoice", 5, "127.0.0.1", ANSWER("\x05"), "Ошибка связи с прокси-сервером"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef ANSWER

// A refused password stops every server before any relay: no data server is connected and nothing
// new is fetched.
TEST_F(FakeProxyPollTest, ARefusedPasswordFailsEveryServerAndFetchesNothing) {
    FakeSocksProxy proxy({5, "loader", "s3cret"});
    UseProxy("127.0.0.1", proxy.Port(), 5, "loader", "wrong");
    AddDataServerWithStore();
    AddDataServer({12345});
    Poll();
    EXPECT_EQ(Log(), Pass({{Ask(*service_.Servers[0]), "Доступ запрещён прокси-сервером", Ask(*service_.Servers[1]),
                            "Доступ запрещён прокси-сервером"}}));
    EXPECT_EQ(servers_[0]->AcceptedConnections() + servers_[1]->AcceptedConnections(), 0u);
    EXPECT_EQ(FilesBelow(service_.DataFolder).size(), 1u) << "only the file begun before";
}

}  // namespace
}  // namespace proxy_tests
