#include <algorithm>

#include "FailingAllocations.h"
#include "PollFixture.h"
#include "support/ScriptedPeer.h"

using testing_support::ScriptedPeer;

// An allocation that fails while a reply comes in ends that exchange as a failed reception;
// the client goes on with the next server.
namespace {

constexpr std::uint32_t kEntries = 2000;

// Type 2 with kEntries entries that carry no block: 48,010 bytes, whose items need more.
std::string TableWithoutBlocks() {
    const std::uint32_t length = 10 + 24 * kEntries;
    std::string reply(length, '\0');
    for (int i = 0; i < 4; ++i) reply[i] = static_cast<char>(length >> (8 * i));
    reply[4] = 2;
    for (int i = 0; i < 4; ++i) reply[6 + i] = static_cast<char>(kEntries >> (8 * i));
    for (std::uint32_t e = 0; e < kEntries; ++e) {
        char* entry = &reply[10 + 24 * e];
        entry[0] = 24;
        entry[4] = 0x39;  // serial 12345
        entry[5] = 0x30;
        std::copy_n("150124", 6, entry + 8);
        entry[14] = 1;  // Start 1, End 0
    }
    return reply;
}

class AllocationFailureTest : public PollFixture {};

TEST_F(AllocationFailureTest, FailsTheReceptionAndTheNextServerIsAsked) {
    ScriptedPeer hostile({ScriptedPeer::Expect(36), ScriptedPeer::Send(TableWithoutBlocks()), ScriptedPeer::Hold()});
    const TServerEntry& first = AddServer("127.0.0.1", hostile.Port(), {12345});
    AddDataServer({12345});
    PutServerFile(0, 12345, "0012345-240115.bin", Pattern(100, 3));  // the data server's folder
    {
        // The reply buffer (48,010 bytes) can be had, the items of its table cannot.
        const FailAllocationsFrom failing(60000);
        Poll();
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"Начало приёма…",
                                               "Запрос данных с сервера 127.0.0.1:" + std::to_string(first.Port),
                                               "Ошибка при получении ответа",
                                               "Запрос данных с сервера 127.0.0.1:" +
                                                   std::to_string(service_.Servers[1]->Port),
                                               BlockLine(12345, "150124", 100), "Приём завершён"}));
    EXPECT_EQ(LocalFile(12345, "0012345-240115.bin"), Pattern(100, 3));
}

}  // namespace
