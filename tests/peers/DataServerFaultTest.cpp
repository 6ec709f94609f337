/*
 * Drives DataServer over loopback with each kind of fault and checks the exact bytes a client
 * gets. The fixture serves one device with two files and stores the reply an honest connection
 * gives. Each test sets or queues faults, exchanges a request with WireClient or Exchange, and
 * compares the result with that honest reply. Other tests check that fault texts parse to a
 * canonical form, that random faults can be reproduced from their seed and connection number, and
 * that stopping ends sends the peer never reads.
 */
#include "WireClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <set>

#include "DataServer.h"
#include "Fault.h"
#include "SocketIo.h"
#include "support/TestSupport.h"

using peers::DataServer;
using peers::DataServerOptions;
using peers::Fault;
using peers::FaultAction;
using peers::FaultKind;
using peers_test::Exchange;
using peers_test::RequestBytes;
using peers_test::U16;
using peers_test::WireClient;
using peers_test::WithU32;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

// A bad spec fails the test but still returns a default fault, so the caller goes on.
Fault Parsed(const std::string& spec) {
    Fault fault;
    std::string error;
    EXPECT_TRUE(peers::ParseFault(spec, fault, error)) << spec << ": " << error;
    return fault;
}

// Device 12345 with two files of one day: the honest reply is a 10-byte header, two
// 24-byte entries and blocks of 100 and 40 bytes, 198 bytes in all.
class DataServerFaultFixture : public ::testing::Test {
protected:
    // The honest exchange uses the server's connection 1. Tests that count connections or draw
    // random faults by number therefore start from 2.
    void SetUp() override {
        ::CreateDirectoryA((store_ / "0012345").c_str(), nullptr);
        WriteFileBytes(store_ / "0012345\\0012345-240115.bin", std::string(100, 'b'));
        WriteFileBytes(store_ / "0012345\\0012345-240115.sbin", std::string(40, 's'));
        DataServerOptions options;
        options.Root = store_.Path();
        server_ = std::make_unique<DataServer>(options);
        honest_ = Exchange(server_->Port(), request_).Received;
        ASSERT_EQ(honest_.size(), 198u);
    }

    TempFolder store_;
    std::unique_ptr<DataServer> server_;
    const std::string request_ = RequestBytes(2, {{12345, "pass    ", "??????", 0}});
    std::string honest_;
};

struct WireCase {
    const char* Name;
    const char* Spec;
    std::function<std::string(const std::string&)> Expected;  // from the honest reply
    bool Closed;                                              // false: held open
};

void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.Spec;
}

// Expected bytes: the first count bytes of the honest reply.
std::function<std::string(const std::string&)> FirstBytes(std::size_t count) {
    return [count](const std::string& honest) { return honest.substr(0, count); };
}

// Expected bytes: the honest reply with the 32-bit field at offset replaced by value.
std::function<std::string(const std::string&)> WithField(std::size_t offset, std::uint32_t value) {
    return [offset, value](const std::string& honest) { return WithU32(honest, offset, value); };
}

// The header holds the length at 0, the type as 16 bits at 4 and the count at 6, and the entries
// start at 10, 24 bytes each. So the second entry starts at 34, and its serial sits 4 bytes in.
// The head and table take 58 bytes and the first block ends at 158, so close-after=170 stops 12
// bytes into the second block. The length offsets change the honest 198 to 298, 197, and 248 in
// the last case.
const WireCase kWireCases[] = {
    {"Refuse", "refuse", FirstBytes(0), true},
    {"Stall", "stall", FirstBytes(0), false},
    {"StallAfterPartOfTheTable", "stall-after=20", FirstBytes(20), false},
    {"CloseInTheHeader", "close-after=5", FirstBytes(5), true},
    {"CloseInTheTable", "close-after=20", FirstBytes(20), true},
    {"CloseInTheSecondBlock", "close-after=170", FirstBytes(170), true},
    {"CloseAfterMoreThanThereIs", "close-after=1000", FirstBytes(198), true},
    {"LengthBelowTheHeader", "length=9", WithField(0, 9), true},
    {"LengthAboveTheClientsLimit", "length=524288001", WithField(0, 524288001), true},
    {"LengthLongerThanWhatIsSent", "length=+100", WithField(0, 298), true},
    {"LengthShorterThanTheBlocksNeed", "length=-1", WithField(0, 197), true},
    {"TypeForTheOtherKind", "type=4",
     [](const std::string& honest) { return honest.substr(0, 4) + U16(4) + honest.substr(6); }, true},
    {"EntryLength25", "entry-length=25", WithField(10, 25), true},
    {"SecondEntrySerial0", "entry=1,serial=0", WithField(34 + 4, 0), true},
    {"Serial10000000", "serial=10000000", WithField(10 + 4, 10000000), true},
    {"CountNeedingMoreThanLength", "count=9", WithField(6, 9), true},
    {"TwoFaultsAtOnce", "length=+50,close-after=7", [](const std::string& h) { return WithU32(h, 0, 248).substr(0, 7); },
     true},
};

class DataServerWireTest : public DataServerFaultFixture, public ::testing::WithParamInterface<WireCase> {};

TEST_P(DataServerWireTest, PutsTheseBytesOnTheWire) {
    server_->SetFault(Parsed(GetParam().Spec));
    // A held connection never closes, so its read ends after 700 ms of quiet rather than at a
    // close.
    const auto exchange = Exchange(server_->Port(), request_, GetParam().Closed ? 5000 : 700);
    EXPECT_EQ(exchange.Received, GetParam().Expected(honest_));
    EXPECT_EQ(exchange.Closed, GetParam().Closed);
    const auto requests = server_->Requests();
    // A refused connection is closed before anything is read from it.
    EXPECT_EQ(requests.size(), std::string(GetParam().Spec) == "refuse" ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Faults, DataServerWireTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DataServerFaultFixture, AHeldConnectionEndsWhenTheServerStops) {
    server_->SetFault(Parsed("stall"));
    WireClient client(server_->Port());
    client.Send(request_);
    client.ReadUntilClosedOrQuiet(500);
    ASSERT_FALSE(client.Closed());
    const DWORD started = ::GetTickCount();
    // Destroying the server runs Stop, which must end the held connection without waiting for the
    // client.
    server_.reset();
    EXPECT_LT(::GetTickCount() - started, 2000u) << "the stop does not wait for the client";
    client.ReadUntilClosedOrQuiet(2000);
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(client.Received(), "");
}

TEST_F(DataServerFaultFixture, ASlowReplyComesWholeInPiecesWithPauses) {
    // 198 bytes in 16-byte pieces is 12 full pieces plus one of 6, so 13 pieces with 30 ms pauses
    // between them.
    server_->SetFault(Parsed("slow=16:30"));
    const auto exchange = Exchange(server_->Port(), request_);
    EXPECT_EQ(exchange.Received, honest_);
    EXPECT_TRUE(exchange.Closed);
    ASSERT_GT(exchange.Pieces.size(), 1u);
    EXPECT_LE(exchange.Pieces[0], 16u);
    // 13 pieces, so 12 pauses of 30 ms; timers may run a little short.
    EXPECT_GE(exchange.ElapsedMs, 12u * 30 * 8 / 10);
}

TEST_F(DataServerFaultFixture, QueuedFaultsComeFirstThenTheOneForEveryConnection) {
    server_->QueueFault(Parsed("refuse"), 2);
    server_->QueueFault(Parsed("close-after=3"));
    server_->SetFault(Parsed("close-after=12"));
    // Two refusals, then the single queued close-after=3, then the default close-after=12 for
    // every later connection. Together with SetUp, that makes 6 connections.
    const std::size_t expected[] = {0, 0, 3, 12, 12};
    for (std::size_t size : expected) {
        const auto exchange = Exchange(server_->Port(), request_);
        EXPECT_EQ(exchange.Received, honest_.substr(0, size));
        EXPECT_TRUE(exchange.Closed);
    }
    EXPECT_TRUE(server_->WaitForFinishedConnections(6, 5000));
    EXPECT_EQ(server_->AcceptedConnections(), 6u);
    EXPECT_EQ(server_->FinishedConnections(), 6u);
}

TEST_F(DataServerFaultFixture, RandomFaultsOverTheWireFollowTheirMix) {
    server_->SetFault(Parsed("random=5,mix=close-after+length"));
    std::set<std::string> outcomes;
    for (int i = 0; i < 8; ++i) {
        const auto exchange = Exchange(server_->Port(), request_);
        EXPECT_TRUE(exchange.Closed);
        // close-after leaves a strict prefix of the honest reply. length changes only the first 4
        // bytes and keeps the size.
        const bool cut = exchange.Received.size() < honest_.size() && honest_.compare(0, exchange.Received.size(), exchange.Received) == 0;
        const bool relabelled = exchange.Received.size() == honest_.size() && exchange.Received.substr(4) == honest_.substr(4) &&
                                exchange.Received != honest_;
        EXPECT_TRUE(cut || relabelled) << "connection " << i + 2;
        outcomes.insert(exchange.Received);
    }
    EXPECT_GT(outcomes.size(), 2u);
}

// The checks run in a fixed order, and a fault is named by its first match. A send limit counts as
// stall-after when the connection is held afterwards and as close-after otherwise.
std::string KindOf(const Fault& fault) {
    if (fault.Action == FaultAction::Refuse) return "refuse";
    if (fault.Action == FaultAction::Stall) return "stall";
    if (fault.SendLimit) return fault.HoldAfterSending ? "stall-after" : "close-after";
    if (fault.Length) return "length";
    if (fault.Type) return "type";
    if (fault.Count) return "count";
    if (fault.EntryLength) return "entry-length";
    if (fault.Serial) return "serial";
    if (fault.PieceSize != 0) return "slow";
    return "none";
}

// Random faults are for soak tests: a failure there must be reproducible from its seed.
TEST(RandomFaultTest, IsReproducibleFromSeedAndConnectionAndCoversEveryKind) {
    const std::string reply = WithU32(WithU32(std::string(198, 'x'), 4, 2), 6, 2);  // type 2, 2 entries
    std::set<std::string> kinds;
    bool seedsDiffer = false;
    for (std::uint64_t connection = 1; connection <= 200; ++connection) {
        // The same seed, connection and reply must give the same fault. Changing the seed to 10
        // must change at least one of the 200 draws.
        const Fault fault = peers::DrawRandomFault(9, connection, {}, reply);
        EXPECT_EQ(fault, peers::DrawRandomFault(9, connection, {}, reply));
        seedsDiffer |= !(fault == peers::DrawRandomFault(10, connection, {}, reply));
        const FaultKind kind = peers::DrawRandomKind(9, connection, {});
        EXPECT_EQ(kind == FaultKind::Refuse, fault.Action == FaultAction::Refuse) << "both draws agree on refusing";
        // The described text must parse back to an equal fault, so the log line of a soak failure
        // can be replayed as a spec.
        EXPECT_EQ(Parsed(peers::DescribeFault(fault)), fault) << peers::DescribeFault(fault);
        if (fault.SendLimit) {
            // A drawn send limit is always below the reply size, so a cut fault really cuts the
            // reply.
            EXPECT_LT(*fault.SendLimit, reply.size());
        }
        kinds.insert(KindOf(fault));
    }
    EXPECT_TRUE(seedsDiffer);
    const std::set<std::string> every = {"none", "refuse", "stall", "stall-after", "close-after",
                                         "length", "type", "entry-length", "serial", "count", "slow"};
    EXPECT_EQ(kinds, every);
}

TEST(DataServerStopTest, EndsASendThatTheClientDoesNotRead) {
    TempFolder store;
    ::CreateDirectoryA((store / "0012345").c_str(), nullptr);
    // 32 MiB is far more than the socket buffers hold, so the server's send blocks while the
    // client reads nothing.
    WriteFileBytes(store / "0012345\\0012345-240115.bin", std::string(32 << 20, 'b'));
    DataServerOptions options;
    options.Root = store.Path();
    auto server = std::make_unique<DataServer>(options);
    WireClient client(server->Port());
    client.Send(RequestBytes(2, {{12345, "        ", "??????", 0}}));
    ::Sleep(1000);  // the server fills the socket buffers and blocks in send
    const DWORD started = ::GetTickCount();
    server.reset();
    EXPECT_LT(::GetTickCount() - started, 2000u);
}

// The server's stop also aborts its connections, which ends a send by itself: here the unpaced
// send alone, on a connection whose peer never reads, must end at its stop.
TEST(SendUnpacedStopTest, EndsASendThatThePeerDoesNotRead) {
    // The socket is left in blocking mode, so the send waits for room rather than failing with
    // WSAEWOULDBLOCK.
    constexpr std::uint64_t kBytes = 32 << 20;  // far more than the socket buffers of both sides take
    constexpr DWORD kFillMs = 500;               // for the send to fill them and wait for room
    constexpr auto kBound = std::chrono::seconds(2);
    peers::WinsockSession winsock;
    peers::SocketHandle listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_TRUE(listener);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    peers::SocketHandle sender(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_TRUE(sender);
    ASSERT_EQ(::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const peers::SocketHandle reader(::accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(reader);
    const platform::KernelHandle stop(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(stop);

    const std::string bytes(kBytes, 'u');
    const SOCKET socket = sender.get();
    // std::launch::async runs the send on a thread of its own, so this thread can set the stop
    // while the send is blocked.
    std::future<std::uint64_t> sent = std::async(std::launch::async, [&] {
        return peers::SendPaced(socket, bytes.data(), bytes.size(), 0, 0, stop.get());
    });
    ::Sleep(kFillMs);
    ::SetEvent(stop.get());
    const auto stopped = std::chrono::steady_clock::now();
    const bool ended = sent.wait_for(kBound) == std::future_status::ready;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    // Closing the socket ends a send that missed its stop, so that the test ends too.
    if (!ended) sender.reset();
    EXPECT_TRUE(ended) << "the send still ran " << seconds << " s after its stop";
    const std::uint64_t count = sent.get();
    std::printf("[ measured ] %llu of %llu bytes sent, ended %.3f s after its stop\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(kBytes), seconds);
    // Fewer bytes than requested shows the send was ended and did not finish.
    EXPECT_LT(count, kBytes);
}

TEST_F(DataServerFaultFixture, RandomFaultsOfEveryKindEndOnceTheClientCloses) {
    server_->SetFault(Parsed("random=1"));
    std::set<FaultKind> drawn;
    // The connections here are numbered 2 to 17, matching the server's numbers after SetUp. So
    // drawing the kind locally reveals what each connection gets.
    for (std::uint64_t connection = 2; connection <= 17; ++connection) {
        drawn.insert(peers::DrawRandomKind(1, connection, {}));
        // Held kinds never close on their own, so the client gives up after 150 ms of quiet and
        // closes. Those connections then end, as the wait for 17 finished connections checks.
        Exchange(server_->Port(), request_, 150);
    }
    ASSERT_TRUE(drawn.count(FaultKind::Stall) && drawn.count(FaultKind::StallAfter)) << "the held kinds are among them";
    EXPECT_TRUE(server_->WaitForFinishedConnections(17, 5000)) << server_->FinishedConnections();
}

struct SpecCase {
    const char* Text;
    const char* Canonical;  // nullptr: rejected
};

void PrintTo(const SpecCase& c, std::ostream* out) {
    *out << '"' << c.Text << '"';
}

// The rejected texts are: empty, unknown, or missing a value; close-after combined with
// stall-after; non-numeric; type above 16 bits or serial above 32 bits; a zero piece size or no
// pause; refuse combined with another fault; random combined with an explicit fault; a mix without
// random; and an unknown kind in a mix. The canonical text puts close-after before slow.
const SpecCase kSpecCases[] = {
    {"none", "none"},
    {"slow=4:0,close-after=9", "close-after=9,slow=4:0"},
    {"entry=2,entry-length=25", "entry=2,entry-length=25"},
    {"length=-3,type=1,count=4", "length=-3,type=1,count=4"},
    {"random=3,mix=refuse+slow", "random=3,mix=refuse+slow"},
    {"", nullptr},
    {"bogus", nullptr},
    {"close-after=", nullptr},
    {"close-after=1,stall-after=2", nullptr},
    {"length=x", nullptr},
    {"type=65536", nullptr},
    {"serial=4294967296", nullptr},
    {"slow=0:5", nullptr},
    {"slow=5", nullptr},
    {"refuse,length=9", nullptr},
    {"random=1,close-after=5", nullptr},
    {"mix=slow", nullptr},
    {"random=1,mix=slow+sideways", nullptr},
};

class FaultSpecTest : public ::testing::TestWithParam<SpecCase> {};

TEST_P(FaultSpecTest, ParsesToItsCanonicalTextOrIsRejected) {
    Fault fault;
    std::string error;
    const bool parsed = peers::ParseFault(GetParam().Text, fault, error);
    ASSERT_EQ(parsed, GetParam().Canonical != nullptr) << GetParam().Text;
    if (parsed) {
        EXPECT_EQ(peers::DescribeFault(fault), GetParam().Canonical);
    } else {
        // A rejection must always say why.
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FaultSpecTest, ::testing::ValuesIn(kSpecCases));

}  // namespace
