/*
 * Checks a type 2 reply cut off by a connection reset after a set number of its bytes. The
 * scripted peer reads the 36-byte request, sends the whole 230-byte reply and holds the
 * connection, while ResetAfterBytes sets how many reply bytes the client reads before the reset.
 * Each case expects the log and the local day files to hold exactly the block bytes that came
 * before the reset, followed by the reception error.
 */
#include "PollFixture.h"
#include "support/ResetAfterBytes.h"
#include "support/ScriptedPeer.h"

using testing_support::ResetAfterBytes;
using testing_support::ScriptedPeer;

// A reply whose connection is reset as Windows reports it (Wine reads a reset as a close): what
// came before the failed read is kept and written as when the reply stops.
namespace {

using Lines = std::vector<std::string>;

// Ten bytes, little-endian: length at 0, type at 4 with its high byte left zero, and entry count
// at 6.
std::string Header(std::uint32_t length, std::uint16_t type, std::uint32_t count) {
    std::string bytes(10, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i));
    bytes[4] = static_cast<char>(type);
    for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<char>(count >> (8 * i));
    return bytes;
}

// 24 bytes: its own length in byte 0, the serial at 4, DDMMYY at 8, block start at 14 and block
// end at 18, with the last two bytes zero.
std::string Entry(std::uint32_t serial, const char* ddmmyy, std::uint32_t start, std::uint32_t end) {
    std::string bytes(24, '\0');
    bytes[0] = 24;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(serial >> (8 * i));
    bytes.replace(8, 6, ddmmyy, 6);
    for (int i = 0; i < 4; ++i) bytes[14 + i] = static_cast<char>(start >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[18 + i] = static_cast<char>(end >> (8 * i));
    return bytes;
}

// Type 2, two entries (blocks of 100 and 50 bytes at 58 and 158), 22 ignored bytes after them.
const std::string kFirstBlock = Pattern(100, 11);
const std::string kSecondBlock = Pattern(50, 12);
// The table ends at 10 + 2 × 24 = 58, so the blocks fill bytes 58–157 and 158–207, and the 22
// filler bytes bring the total to 230.
const std::string kReply = Header(230, 2, 2) + Entry(12345, "150124", 0, 100) + Entry(12345, "160124", 0, 50) +
                           kFirstBlock + kSecondBlock + std::string(22, 'z');

struct ResetCase {
    const char* name;
    std::size_t budget;      // reply bytes read before the reset
    std::size_t firstFile;   // bytes then in the day files
    std::size_t secondFile;
};

class ReceptionFailureTest : public PollFixture, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ReceptionFailureTest, WritesWhatCameThenFails) {
    ScriptedPeer peer({ScriptedPeer::Expect(36), ScriptedPeer::Send(kReply), ScriptedPeer::Hold()});
    const TServerEntry& server = AddServer("127.0.0.1", peer.Port(), {12345});
    const ResetAfterBytes reset(GetParam().budget);
    Poll();

    Lines expected{"Начало приёма…", "Запрос данных с сервера 127.0.0.1:" + std::to_string(server.Port)};
    // A day file shows in the log only when some of its block's bytes arrived.
    if (GetParam().firstFile > 0) expected.push_back(BlockLine(12345, "150124", std::uint32_t(GetParam().firstFile)));
    if (GetParam().secondFile > 0) {
        expected.push_back(BlockLine(12345, "160124", std::uint32_t(GetParam().secondFile)));
    }
    expected.push_back("Ошибка при получении ответа");
    expected.push_back("Приём завершён");
    EXPECT_EQ(Log(), expected);
    // The date 150124 is stored as 0012345-240115.bin, year first.
    EXPECT_EQ(LocalFileExists(12345, "0012345-240115.bin"), GetParam().firstFile > 0);
    if (GetParam().firstFile > 0) {
        EXPECT_EQ(LocalFile(12345, "0012345-240115.bin"), kFirstBlock.substr(0, GetParam().firstFile));
    }
    EXPECT_EQ(LocalFileExists(12345, "0012345-240116.bin"), GetParam().secondFile > 0);
    if (GetParam().secondFile > 0) {
        EXPECT_EQ(LocalFile(12345, "0012345-240116.bin"), kSecondBlock.substr(0, GetParam().secondFile));
    }
}

// Budget 88 = 58 + 30 leaves 30 bytes of the first block, and 178 = 158 + 20 gives that block
// whole plus 20 bytes of the second. Budget 208 ends after both blocks, but the 22 trailing bytes
// are still due, so the error is still expected.
INSTANTIATE_TEST_SUITE_P(Resets, ReceptionFailureTest,
                         ::testing::Values(ResetCase{"AtTheFirstRead", 0, 0, 0}, ResetCase{"InTheHeader", 6, 0, 0},
                                           ResetCase{"InTheTable", 40, 0, 0},
                                           ResetCase{"InTheFirstBlock", 58 + 30, 30, 0},
                                           ResetCase{"InTheSecondBlock", 158 + 20, 100, 20},
                                           ResetCase{"AfterBothBlocks", 208, 100, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
