/*
 * Runs ProxyHandshake over loopback against a scripted proxy and checks, for SOCKS4 and SOCKS5,
 * both the outcome and every byte the proxy received. Each table case pairs settings and a target
 * with the steps the proxy plays, the exact bytes it must get and the failure text, if any. Two
 * further tests cover the 255-byte limit on user and password, refused before anything is sent,
 * and a termination request that ends a slow reply with the link-error text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/ProxyHandshake.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

using testing_support::Bytes;
using testing_support::ScriptedPeer;

// The negotiation against scripted proxies on loopback: what goes out and what each reply gives.
namespace {

using Script = std::vector<ScriptedPeer::Step>;

// One table case; name also becomes the test's name through the generator at the end of the list.
struct HandshakeCase {
    const char* name;
    // 4 or 5 in the cases; it picks the protocol the handshake speaks.
    std::int32_t version;
    const char* user;
    // SOCKS4 never sends it: Socks4UserId passes a password and the proxy gets only the user id.
    const char* password;
    const char* serverAddress;
    Script script;
    // Comparing the whole stream also catches bytes sent after a failure: cases that fail at the
    // method reply expect only the 4-byte offer.
    std::string sent;      // every byte the proxy got
    // Otherwise the exact failure text expected.
    const char* failure;   // nullptr: connected
};

// SOCKS5 greeting offering two methods, 0 (none) and 2 (user and password); every SOCKS5 case
// starts with these 4 bytes, and the proxy's choice decides whether a user-password exchange
// follows.
const std::string kSocks5Offer = Bytes({5, 2, 0, 2});
// Connect to 10.0.0.1:2226 (0x08B2).
const std::string kSocks5Connect = Bytes({5, 1, 0, 1, 10, 0, 0, 1, 0x08, 0xB2});
// A 10-byte success reply with an IPv4 bound address, the same size as the IPv4 connect request it
// answers.
const std::string kSocks5Granted = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x04, 0x38});

// Once this side has closed: the proxy has read everything that was sent.
bool PeerDone(const ScriptedPeer& proxy) {
    // Received is read only after this, so the comparison can't race with the peer still reading.
    return testing_support::PollUntil([&] { return proxy.Done(); }, 10000, 1);
}

class ProxyHandshakeTest : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(ProxyHandshakeTest, SendsTheMessagesAndJudgesTheReplies) {
    const HandshakeCase& c = GetParam();
    ScriptedPeer proxy(c.script);
    auto socket = proxy.Connect();
    ProxySettings settings{c.version, c.user, c.password};
    // Port 2226 is 0x08B2, the two port bytes in every request, and the predicate never asks to
    // stop.
    const auto failure = ProxyHandshake(socket.get(), settings, c.serverAddress, 2226, [] { return false; });
    if (c.failure == nullptr) {
        // The streamed text is built only when the check fails, that is when a failure is present,
        // so the dereference is valid.
        EXPECT_FALSE(failure.has_value()) << *failure;
    } else {
        // ASSERT returns before the dereference below when no failure came back.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, c.failure);
    }
    // Closed before PeerDone, whose wait depends on this side having closed.
    socket.reset();
    ASSERT_TRUE(PeerDone(proxy));
    EXPECT_EQ(proxy.Received(), c.sent);
}

// Worked lengths of the Expect steps: a SOCKS4 request is 8 bytes plus the zero-terminated user
// id, so 9 with none and 12 with "bob"; a SOCKS5 user-password request is 3 bytes plus both
// strings, so 3 for empty ones, 9 for "user"/"pw", 10 for "user"/"bad" and 5 for "u"/"p"; a SOCKS5
// connect by name is 4 + 1 + 8 + 2 = 15. Bound addresses: a domain of length 0 passes, one missing
// a port byte fails, IPv6 takes 16 + 2 bytes, type 2 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyHandshakeTest,
    ::testing::Values(
        HandshakeCase{"Socks4EmptyUserIsNineBytes", 4, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(9), ScriptedPeer::Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0})), ScriptedPeer::Hold()},
                      Bytes({4, 1, 0x08, 0xB2, 10, 0, 0, 1, 0}), nullptr},
        HandshakeCase{"Socks4UserId", 4, "bob", "ignored", "10.0.0.1",
                      {ScriptedPeer::Expect(12), ScriptedPeer::Send(Bytes({0, 90, 1, 2, 3, 4, 5, 6})), ScriptedPeer::Hold()},
                      Bytes({4, 1, 0x08, 0xB2, 10, 0, 0, 1}) + "bob" + Bytes({0}), nullptr},
        HandshakeCase{"Socks4ResolvesANameItself", 4, "", "", "localhost",
                      {ScriptedPeer::Expect(9), ScriptedPeer::Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0})), ScriptedPeer::Hold()},
                      Bytes({4, 1, 0x08, 0xB2, 127, 0, 0, 1, 0}), nullptr},
        HandshakeCase{"Socks4UnresolvableServer", 4, "", "", "10_0_0_1", {ScriptedPeer::Hold()}, "",
                      "Невозможно определить ip-адрес удалённого сервера"},
        HandshakeCase{"Socks4WrongReplyVersion", 4, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(9), ScriptedPeer::Send(Bytes({4, 90, 0, 0, 0, 0, 0, 0})), ScriptedPeer::Hold()},
                      Bytes({4, 1, 0x08, 0xB2, 10, 0, 0, 1, 0}), "Ошибка связи с прокси-сервером"},
        HandshakeCase{"Socks4Rejected92", 4, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(9), ScriptedPeer::Send(Bytes({0, 92, 0, 0, 0, 0, 0, 0})), ScriptedPeer::Hold()},
                      Bytes({4, 1, 0x08, 0xB2, 10, 0, 0, 1, 0}), "Ошибка прокси-сервера 92 (Запрос отклонён)"},
        HandshakeCase{"Socks4Unknown89", 4, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(9), ScriptedPeer::Send(Bytes({0, 89, 0, 0, 0, 0, 0, 0})), ScriptedPeer::Hold()},
                      Bytes({4, 1, 0x08, 0xB2, 10, 0, 0, 1, 0}), "Неизвестная ошибка прокси-сервера 89"},
        HandshakeCase{"Socks4ShortReply", 4, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(9), ScriptedPeer::Send(Bytes({0, 90, 0})), ScriptedPeer::Close()},
                      Bytes({4, 1, 0x08, 0xB2, 10, 0, 0, 1, 0}), "Ошибка связи с прокси-сервером"},
        HandshakeCase{"Socks5NoAuthentication", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(kSocks5Granted), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, nullptr},
        HandshakeCase{"Socks5Gssapi", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 1})), ScriptedPeer::Hold()}, kSocks5Offer,
                      "Неизвестный метод аутентификации прокси-сервера 1"},
        HandshakeCase{"Socks5NoMethods", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 255})), ScriptedPeer::Hold()}, kSocks5Offer,
                      "Нет применимых методов аутентификации прокси-сервера"},
        HandshakeCase{"Socks5WrongVersion", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({4, 0})), ScriptedPeer::Hold()}, kSocks5Offer,
                      "Ошибка связи с прокси-сервером"},
        HandshakeCase{"Socks5EmptyUserAndPassword", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 2})), ScriptedPeer::Expect(3),
                       ScriptedPeer::Send(Bytes({1, 0})), ScriptedPeer::Expect(10), ScriptedPeer::Send(kSocks5Granted),
                       ScriptedPeer::Hold()},
                      kSocks5Offer + Bytes({1, 0, 0}) + kSocks5Connect, nullptr},
        HandshakeCase{"Socks5UserAndPassword", 5, "user", "pw", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 2})), ScriptedPeer::Expect(9),
                       ScriptedPeer::Send(Bytes({1, 0})), ScriptedPeer::Expect(10), ScriptedPeer::Send(kSocks5Granted),
                       ScriptedPeer::Hold()},
                      kSocks5Offer + Bytes({1, 4}) + "user" + Bytes({2}) + "pw" + kSocks5Connect, nullptr},
        HandshakeCase{"Socks5PasswordRefused", 5, "user", "bad", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 2})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({1, 1})), ScriptedPeer::Hold()},
                      kSocks5Offer + Bytes({1, 4}) + "user" + Bytes({3}) + "bad", "Доступ запрещён прокси-сервером"},
        HandshakeCase{"Socks5AuthAnswerVersion", 5, "u", "p", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 2})), ScriptedPeer::Expect(5),
                       ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Hold()},
                      kSocks5Offer + Bytes({1, 1}) + "u" + Bytes({1}) + "p", "Ошибка связи с прокси-сервером"},
        HandshakeCase{"Socks5Refused5", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({5, 5, 0, 1})), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, "Ошибка прокси-сервера 5 (Отказ в соединении)"},
        HandshakeCase{"Socks5Unknown9", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({5, 9, 0, 1})), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, "Неизвестная ошибка прокси-сервера 9"},
        HandshakeCase{"Socks5BoundDomainOfLengthZero", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({5, 0, 0, 3, 0, 0x04, 0x38})), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, nullptr},
        HandshakeCase{"Socks5BoundDomainCutShort", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({5, 0, 0, 3, 0, 0x04})), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, "Ошибка связи с прокси-сервером"},
        HandshakeCase{"Socks5BoundIpv6", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({5, 0, 0, 4}) + std::string(18, '\x01')), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, nullptr},
        HandshakeCase{"Socks5AddressType2", 5, "", "", "10.0.0.1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                       ScriptedPeer::Send(Bytes({5, 0, 0, 2})), ScriptedPeer::Hold()},
                      kSocks5Offer + kSocks5Connect, "Неизвестный тип адреса 2"},
        HandshakeCase{"Socks5NameGoesToTheProxy", 5, "", "", "10_0_0_1",
                      {ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(15),
                       ScriptedPeer::Send(kSocks5Granted), ScriptedPeer::Hold()},
                      kSocks5Offer + Bytes({5, 1, 0, 3, 8}) + "10_0_0_1" + Bytes({0x08, 0xB2}), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Each length field is one byte, so 256 can't be encoded; the three settings cover the SOCKS5
// user, the SOCKS5 password and the SOCKS4 user id, each against a fresh proxy that must receive
// nothing.
TEST(ProxyHandshakeLimitsTest, AUserOrPasswordOver255BytesIsRefusedBeforeAnythingIsSent) {
    for (const auto& settings : {ProxySettings{5, std::string(256, 'u'), "p"}, ProxySettings{5, "u", std::string(256, 'p')},
                                 ProxySettings{4, std::string(256, 'u'), ""}}) {
        ScriptedPeer proxy({ScriptedPeer::Hold()});
        auto socket = proxy.Connect();
        const auto failure = ProxyHandshake(socket.get(), settings, "10.0.0.1", 2226, [] { return false; });
        ASSERT_TRUE(failure.has_value());
        // The same request-sending failure text in all three cases.
        EXPECT_EQ(*failure, "Ошибка при передаче запроса");
        socket.reset();
        ASSERT_TRUE(PeerDone(proxy));
        EXPECT_EQ(proxy.Received(), "");
    }
    // The largest pair that fits: 3 + 255 + 255 = 513 bytes in the user-password request.
    ScriptedPeer proxy({ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 2})), ScriptedPeer::Expect(3 + 255 + 255),
                        ScriptedPeer::Send(Bytes({1, 0})), ScriptedPeer::Expect(10), ScriptedPeer::Send(kSocks5Granted),
                        ScriptedPeer::Hold()});
    auto socket = proxy.Connect();
    const auto failure = ProxyHandshake(socket.get(), ProxySettings{5, std::string(255, 'u'), std::string(255, 'p')},
                                        "10.0.0.1", 2226, [] { return false; });
    EXPECT_FALSE(failure.has_value()) << "255 bytes still fit";
}

// The stopper sets the flag at 200 ms, while the proxy is still in its 400 ms pause after the
// first reply byte; elapsed under 1500 ms shows the handshake did not wait out its 2000 ms.
TEST(ProxyHandshakeTerminateTest, ATerminateRequestWhileWaitingEndsWithTheLinkError) {
    // The connect reply comes a byte at a time; the request to terminate is seen at the next turn,
    // long before the 2000 ms wait for the rest would run out.
    ScriptedPeer proxy({ScriptedPeer::Expect(4), ScriptedPeer::Send(Bytes({5, 0})), ScriptedPeer::Expect(10),
                        ScriptedPeer::Send(Bytes({5})), ScriptedPeer::Pause(400), ScriptedPeer::Send(Bytes({0})),
                        ScriptedPeer::Hold()});
    auto socket = proxy.Connect();
    // Atomic because the stopper thread writes it while the handshake's predicate reads it.
    std::atomic<bool> terminated{false};
    std::thread stopper([&] {
        ::Sleep(200);
        terminated = true;
    });
    const DWORD start = ::GetTickCount();
    const auto failure =
        ProxyHandshake(socket.get(), ProxySettings{5, "", ""}, "10.0.0.1", 2226, [&] { return terminated.load(); });
    const DWORD elapsed = ::GetTickCount() - start;
    // Joined before any ASSERT can return early, since a std::thread still joinable at destruction
    // calls std::terminate.
    stopper.join();
    ASSERT_TRUE(failure.has_value());
    // A termination gives the link-error text, not a message of its own.
    EXPECT_EQ(*failure, "Ошибка связи с прокси-сервером");
    EXPECT_LT(elapsed, 1500u);
}

}  // namespace
