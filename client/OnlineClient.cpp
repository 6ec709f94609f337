/*
 * Runs one poll on its own thread. Execute first asks every server for reception data, then, when
 * CheckTrips is set, for trips. For each server, PollServer repeats rounds while the reply sets
 * MoreData. In each round the request list is built on the main thread, encoded and sent, and the
 * reply is taken whole into memory. Its blocks go to the day files through the writer as they
 * complete. Message carries both log lines handed to the main thread and the failure text of an
 * exchange; a non-empty Message after a round ends that server.
 */
#include "client/OnlineClient.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "client/ClientTexts.h"
#include "client/ConnectSocket.h"
#include "client/ExchangeSocketHook.h"
#include "client/HostAddress.h"
#include "client/LittleEndian.h"
#include "client/ProxyHandshake.h"
#include "client/ReceiveBytes.h"
#include "client/ReplyTable.h"
#include "client/RequestKind.h"
#include "client/RequestList.h"
#include "client/RequestMessage.h"
#include "client/SendBytes.h"
#include "platform/DateTime.h"
#include "platform/Socket.h"
#include "service/Harvelo.h"

namespace {

// One wait slice for a read; a stop is noticed between slices.
constexpr unsigned kReadWaitMs = 500;
// The whole time allowed for the 4-byte length of a reply to arrive.
constexpr DWORD kReplyLengthLimitMs = 60000;
// Time without any bytes after which a reply in progress is abandoned.
constexpr DWORD kSilenceLimitMs = 30000;
// While only part of the length is queued a peek returns at once; pause before the next one
// rather than spin.
constexpr DWORD kPartialLengthPauseMs = 20;

// The format takes the server's address as %s and its port as %d.
std::string ServerLine(const char* format, const TServerEntry& server) {
    char line[128];
    std::snprintf(line, sizeof line, format, server.Address.c_str(), static_cast<int>(server.Port));
    return line;
}

}  // namespace

void TOnlineClientThread::Execute() {
    // The folder is copied once per poll, and the writer logs through the same Log as the thread.
    DataFolder = Harvelo->DataFolderCopy();
    writer_ = std::make_unique<TDayFileWriter>(DataFolder, [this](const std::string& line) { Log(line); });
    Requests.clear();

    Log(ClientTexts::kReceptionStarted);
    PollServers();
    Log(ClientTexts::kReceptionFinished);

    if (CheckTrips && !Terminated()) {
        // The second pass reuses PollServers with the request kind switched to trips.
        RequestKind = rkTrips;
        Log(ClientTexts::kTripsStarted);
        PollServers();
        Log(ClientTexts::kTripsFinished);
    }
    Requests.clear();
}

void TOnlineClientThread::PollServers() {
    // The lists are rebuilt only once this thread has ended, so they are read without a lock.
    for (ServerIndex = 0; ServerIndex < static_cast<std::int32_t>(Harvelo->Servers.size()); ++ServerIndex) {
        const TServerEntry& server = *Harvelo->Servers[ServerIndex];
        // A server is asked when it has its own devices or when the common list has any.
        const bool hasDevices = !server.Devices.empty() || !Harvelo->CommonList.empty();
        Log(ServerLine(hasDevices ? ClientTexts::kAskingServer : ClientTexts::kNothingToAskServer, server));
        if (!hasDevices) continue;
        PollServer();
        if (Terminated()) break;
    }
}

// Repeats the exchange while the server says it has more; a failure ends it with this server.
void TOnlineClientThread::PollServer() {
    if (!IsValidRequestKind(RequestKind)) return;
    for (;;) {
        // Reset every round; only an accepted reply table sets it again, so any failure ends the
        // server's rounds.
        MoreData = false;
        Synchronize([this] { BuildRequestList(); });
        if (Requests.empty()) {
            Log(ClientTexts::kNothingToAsk);
            return;
        }
        SendRequest();
        // The next round builds a fresh list from the store, after this round's appends.
        Requests.clear();
        // Only a failure leaves Message set here, because Log and ReportNoNewData clear it after
        // use.
        if (!Message.empty()) {
            Synchronize([this] { LogToService(); });
            return;
        }
        if (!MoreData || Terminated()) return;
    }
}

// Main thread.
void TOnlineClientThread::LogToService() {
    Harvelo->WriteLogLine(Message);
}

void TOnlineClientThread::Log(const std::string& text) {
    // Log overwrites and then clears Message, so it must run before a failure text is set, as in
    // ReceiveResponse.
    Message = text;
    Synchronize([this] { LogToService(); });
    Message.clear();
}

// Main thread: the scan of the local store and the overrides belong there.
void TOnlineClientThread::BuildRequestList() {
    Requests = ::BuildRequestList(Harvelo->CommonList, Harvelo->Servers[ServerIndex]->Devices, RequestKind, ValidWeeks,
                                  DataFolder, Harvelo->DispPasswords, platform::Now());
}

void TOnlineClientThread::SendRequest() {
    const std::vector<std::uint8_t> message = EncodeRequest(RequestKind, Requests);
    RunExchange(message.data(), message.size());
}

void TOnlineClientThread::RunExchange(const std::uint8_t* message, std::size_t length) {
    // Winsock is started for each exchange, and only an exact grant of version 2.0 is accepted.
    platform::WinsockStartup winsock(MAKEWORD(2, 0));
    if (!winsock.Started()) {
        Message = ClientTexts::kCannotConnect;
        return;
    }
    if (winsock.GrantedVersion() != MAKEWORD(2, 0)) {
        Message = ClientTexts::kOldWinsock;
        return;
    }
    platform::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
    if (!socket) {
        Message = ClientTexts::kSocketError;
        return;
    }

    const TServerEntry& server = *Harvelo->Servers[ServerIndex];
    // Through a proxy the connection goes to the proxy, and the server's address travels in the
    // handshake.
    const std::string host = UseProxy ? ProxyHost : server.Address;
    const std::uint16_t port = UseProxy ? static_cast<std::uint16_t>(ProxyPort) : server.Port;
    const std::optional<std::uint32_t> address = ResolveHost(host);
    if (!address) {
        Message = UseProxy ? ClientTexts::kProxyNotResolved : ClientTexts::kServerNotResolved;
    } else {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = *address;
        // The resolved address is already in network order; only the port needs converting.
        target.sin_port = ::htons(port);
        // From the connect on the socket is non-blocking: connect and send wait in slices, which a
        // stop or a rebuild ends quietly, and the reads wait only when nothing has come.
        const auto terminated = [this] { return Terminated(); };
        // The hook runs before the connect, while the socket's buffers can still be changed.
        RunExchangeSocketHook(socket.get());
        const ConnectOutcome connected = ConnectSocket(socket.get(), target, terminated);
        // A third outcome (a stop) sets no message, so the exchange ends quietly.
        if (connected == ConnectOutcome::Failed) {
            Message = UseProxy ? ClientTexts::kProxyConnectFailed : ClientTexts::kServerConnectFailed;
        } else if (connected == ConnectOutcome::Connected) {
            std::optional<std::string> proxyFailure;
            if (UseProxy) {
                proxyFailure = ProxyHandshake(socket.get(), ProxySettings{ProxyVersion, ProxyUser, ProxyPassword},
                                              server.Address, server.Port, [this] { return Terminated(); });
            }
            if (proxyFailure) {
                Message = *proxyFailure;
            } else {
                const SendOutcome sent =
                    SendBytes(socket.get(), reinterpret_cast<const char*>(message), length, terminated);
                if (sent == SendOutcome::Failed) {
                    Message = ClientTexts::kSendFailed;
                } else if (sent == SendOutcome::Sent) {
                    AwaitResponse(socket.get());
                }
            }
        }
    }
    ::shutdown(socket.get(), SD_BOTH);
}

void TOnlineClientThread::AwaitResponse(SOCKET socket) {
    const DWORD start = ::GetTickCount();
    bool answered = false;
    std::uint32_t length = 0;
    for (;;) {
        if (Terminated()) return;
        if (THarvelo::TicksSince(start) >= kReplyLengthLimitMs) break;
        std::uint8_t head[4];
        // Peeking leaves the length in the stream, so it becomes the first 4 bytes of the reply
        // buffer: a length of 1000 covers the whole reply, its length field included.
        const int seen = ReceiveBytes(socket, reinterpret_cast<char*>(head), kReadWaitMs, MSG_PEEK, 4,
                                      [this] { return Terminated(); });
        // A failure or a closed connection ends the wait; the length check below then reports no
        // answer.
        if (seen < 0) break;
        if (seen < 4) {
            // With nothing queued ReceiveBytes has already waited a slice; with part of the length
            // queued it returns at once.
            if (seen > 0) ::Sleep(kPartialLengthPauseMs);
            continue;
        }
        length = GetLE32(head);
        answered = IsValidReplyLength(length);
        break;
    }
    if (Terminated()) return;
    if (!answered) {
        Message = ClientTexts::kServerNotAnswering;
        return;
    }
    // The kind is checked again before the reply is interpreted.
    if (!IsValidRequestKind(RequestKind)) return;
    // An allocation that fails during the reception fails it as a reply buffer that cannot be
    // had does; the next server follows.
    try {
        ReceiveResponse(socket, length);
    } catch (const std::bad_alloc&) {
        // Replies is replaced rather than cleared, which frees its storage.
        Replies = TReplyItemList();
        if (!Terminated()) Message = ClientTexts::kReceiveFailed;
    }
}

void TOnlineClientThread::ReceiveResponse(SOCKET socket, std::uint32_t length) {
    // The whole reply is held in memory; a buffer that cannot be had fails the reception.
    std::unique_ptr<std::uint8_t[]> reply(new (std::nothrow) std::uint8_t[length]);
    if (!reply) {
        if (!Terminated()) Message = ClientTexts::kReceiveFailed;
        return;
    }
    // The header is read once kReplyHeaderSize bytes are in, and the table once HeaderLength bytes
    // are in.
    enum class Stage { HeaderPending, TablePending, TableDone } stage = Stage::HeaderPending;
    std::uint32_t received = 0;
    std::uint16_t type = 0;
    std::uint64_t blocksEnd = 0;
    bool tableAccepted = false;
    bool saved = true;
    bool complete = false;
    TReceiveState socketState;
    Replies = TReplyItemList();
    DWORD lastData = ::GetTickCount();

    while (!Terminated() && THarvelo::TicksSince(lastData) < kSilenceLimitMs) {
        // socketState holds a failure that came after some bytes, so those bytes are counted first
        // and the failure returns on the next call.
        const int got =
            ReceiveBytes(socket, reinterpret_cast<char*>(reply.get()) + received, kReadWaitMs, 0,
                         static_cast<int>(length - received), [this] { return Terminated(); }, socketState);
        if (got < 0) break;
        // A timed-out slice skips the update of lastData, so silent slices add up toward
        // kSilenceLimitMs.
        if (got == 0) continue;
        received += static_cast<std::uint32_t>(got);
        Received = received;
        if (stage == Stage::HeaderPending && received >= kReplyHeaderSize) {
            const TReplyHeader header = ReadReplyHeader(reply.get());
            type = header.Type;
            // blocksEnd starts at the end of the table; ParseReplyTable moves it to the end of the
            // announced blocks.
            HeaderLength = ReplyHeaderLength(header.Count);
            blocksEnd = HeaderLength;
            stage = Stage::TablePending;
        }
        if (stage == Stage::TablePending && received >= HeaderLength) {
            tableAccepted = ParseReplyTable(reply.get(), received, RequestKind, Replies, blocksEnd, MoreData);
            // BeginReply runs even for a rejected table; nothing is written then, because writes
            // need tableAccepted.
            writer_->BeginReply();
            stage = Stage::TableDone;
        }
        // Blocks go to the store at the end of every turn that completes one.
        if (stage == Stage::TableDone && tableAccepted && ReplyCarriesBlocks(type)) {
            // Not final: only whole blocks are written. One failed append marks the reply as not
            // saved for good.
            if (!writer_->WriteCompleteBlocks(reply.get(), received, HeaderLength, Replies, false)) saved = false;
        }
        if (received == length) {
            complete = true;
            break;
        }
        lastData = ::GetTickCount();
    }

    if (complete) {
        if (!tableAccepted) {
            if (!Terminated()) Message = ClientTexts::kBadReplyHeader;
        } else if (ReplyCarriesBlocks(type) && blocksEnd > length) {
            if (!Terminated()) Message = ClientTexts::kBadReplyLength;
        } else {
            // ReportNoNewData logs only when the reply had no items.
            if (!MoreData) Synchronize([this] { ReportNoNewData(); });
            if (!saved && !Terminated()) Message = ClientTexts::kSaveFailed;
        }
    } else {
        // What has come of an interrupted reply is kept, the first incomplete block included.
        if (tableAccepted && ReplyCarriesBlocks(type) &&
            !writer_->WriteCompleteBlocks(reply.get(), received, HeaderLength, Replies, true)) {
            // Logged here, because the Message set below would otherwise be overwritten by Log.
            Log(ClientTexts::kSaveFailed);
        }
        if (!Terminated()) Message = ClientTexts::kReceiveFailed;
    }
    Replies = TReplyItemList();  // the items' storage goes with them
}

// Main thread.
void TOnlineClientThread::ReportNoNewData() {
    // An empty item list means the server had nothing new for any device asked about.
    if (!Replies.empty()) return;
    Message = ClientTexts::kNoNewData;
    LogToService();
    Message.clear();
}
