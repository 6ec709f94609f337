/*
 * Checks the texts and lengths that socks::CheckSocks5ConnectHead derives from the four-byte head
 * of a SOCKS5 connect reply. Also checks the failure texts that CheckSocks4Reply gives for SOCKS4
 * reply codes. Each case builds a minimal head or reply in a local array.
 */
#include <gtest/gtest.h>

#include "client/SocksMessages.h"

namespace {

TEST(SocksMessagesTest, EveryReplyCodeOfOneToEightHasItsText) {
    const char* expected[] = {" (Ошибка SOCKS-сервера)", " (Соединение запрещено набором правил)", " (Сеть недоступна)",
                              " (Хост недоступен)", " (Отказ в соединении)", " (Истечение TTL)",
                              " (Команда не поддерживается)", " (Тип адреса не поддерживается)"};
    for (std::uint8_t rep = 1; rep <= 8; ++rep) {
        // Version 5, the reply code, the reserved byte, and address type 1 (IPv4), as in a SOCKS5
        // reply head.
        const std::uint8_t head[4] = {5, rep, 0, 1};
        const auto checked = socks::CheckSocks5ConnectHead(head);
        ASSERT_TRUE(checked.failure.has_value());
        // Each text is a common prefix, the code in decimal, and the suffix for that code, taken
        // from index rep - 1.
        EXPECT_EQ(*checked.failure, std::string("Ошибка прокси-сервера ") + std::to_string(rep) + expected[rep - 1]);
    }
}

TEST(SocksMessagesTest, TheBoundAddressLengthFollowsItsType) {
    const std::uint8_t ipv4[4] = {5, 0, 0, 1}, domain[4] = {5, 0, 7, 3}, ipv6[4] = {5, 0, 0, 4};
    // An IPv4 bound address leaves 4 address bytes plus 2 port bytes (6). An IPv6 address leaves
    // 16 plus 2 (18).
    EXPECT_EQ(socks::CheckSocks5ConnectHead(ipv4).remaining, 6u);
    EXPECT_TRUE(socks::CheckSocks5ConnectHead(domain).lengthPrefixed) << "the reserved byte is not looked at";
    EXPECT_EQ(socks::CheckSocks5ConnectHead(ipv6).remaining, 18u);
    const std::uint8_t code255[4] = {5, 255, 0, 1};
    // A code outside 1 to 8 gets the text for an unknown error, with no suffix.
    EXPECT_EQ(*socks::CheckSocks5ConnectHead(code255).failure, "Неизвестная ошибка прокси-сервера 255");
}

TEST(SocksMessagesTest, Socks4CodesNinetyOneToNinetyThreeAreRejections) {
    for (std::uint8_t cd : {91, 92, 93}) {
        // The rest of the 8-byte SOCKS4 reply stays zero. Only the code byte at index 1 varies.
        const std::uint8_t reply[8] = {0, cd};
        EXPECT_EQ(*socks::CheckSocks4Reply(reply),
                  "Ошибка прокси-сервера " + std::to_string(cd) + " (Запрос отклонён)");
    }
    const std::uint8_t unknown[8] = {0, 94};
    EXPECT_EQ(*socks::CheckSocks4Reply(unknown), "Неизвестная ошибка прокси-сервера 94");
}

}  // namespace
