/*
 * Runs the test data server. An accept thread waits on the listener in short slices against a
 * manual-reset stop event, and each accepted socket gets its own Connection thread. That thread
 * runs Serve: it may refuse, otherwise reads and records the request, builds the reply, applies
 * the connection's fault, and sends all or part of the reply before holding or closing. The lock_
 * member guards the fault settings, limits, recorded requests, counters and connection list.
 * Finish counts each ending and wakes waiters. Stop signals the event, joins the accept thread,
 * and then aborts and joins every connection.
 */
#include "DataServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>

#include "BuildReply.h"
#include "SocketIo.h"
#include "platform/Thread.h"

namespace peers {

namespace {

// Slice of the listener wait in AcceptLoop. Every pass of the loop, even one with no connection,
// also reaps the connections that have finished.
constexpr DWORD kAcceptSliceMs = 50;

// Reads WSAGetLastError, so it must be called right after the failing Winsock call.
std::runtime_error SocketFailure(const char* what) {
    return std::runtime_error(std::string(what) + " failed: " + std::to_string(::WSAGetLastError()));
}

// Checked in both the constructor and SetLimits. Bad limits therefore throw before anything
// listens or changes.
void CheckLimits(const ReplyLimits& limits) {
    if (limits.MaxBlock < 1 || limits.MaxReply < kMinReplyLimit || limits.MaxReply > 0xFFFFFFFFull) {
        throw std::invalid_argument("reply limits out of range");
    }
}

// A request that was not read or parsed whole is described by its byte count only.
std::string DescribeRequest(const ReceivedRequest& received) {
    if (!received.Parsed) return "no whole request (" + std::to_string(received.Raw.size()) + " bytes)";
    std::string text = "kind " + std::to_string(received.Message.Kind) + ", serials";
    for (const RequestEntry& entry : received.Message.Entries) text += " " + std::to_string(entry.Serial);
    return text;
}

}  // namespace

class DataServer::AcceptThread : public platform::TThread {
public:
    explicit AcceptThread(DataServer& server) : server_(server) {}
    // Its body uses this object: wait here, not in the base class, which outlives it.
    ~AcceptThread() override { WaitFor(); }

protected:
    void Execute() override { server_.AcceptLoop(); }

private:
    DataServer& server_;
};

// One accepted connection and the thread that serves it. The socket is closed under a lock,
// so that Stop can shut it down from another thread to end a blocked call.
class DataServer::Connection : public platform::TThread {
public:
    Connection(DataServer& server, SocketHandle socket, std::uint64_t number, Fault fault)
        : Number(number), AssignedFault(std::move(fault)), server_(server), socket_(std::move(socket)) {}
    // The shutdown in Abort makes a recv or send that is blocked on this socket return. Without
    // it, WaitFor could wait for a peer that never acts.
    ~Connection() override {
        Abort();
        WaitFor();
    }

    SOCKET Socket() const noexcept { return socket_.get(); }
    // Taking the same lock as Abort means a shutdown never runs on a handle that Close is
    // releasing.
    void Close() {
        std::lock_guard<platform::TLock> guard(socketLock_);
        socket_.reset();
    }
    void Abort() {
        std::lock_guard<platform::TLock> guard(socketLock_);
        if (socket_) ::shutdown(socket_.get(), SD_BOTH);
    }

    const std::uint64_t Number;
    const Fault AssignedFault;

protected:
    // A failure inside Serve still goes through Finish, so the finished count and the log account
    // for every connection. The socket is closed either way.
    void Execute() override {
        try {
            server_.Serve(*this);
        } catch (const std::exception& failure) {
            server_.Finish("connection " + std::to_string(Number) + ": " + failure.what());
        }
        Close();
    }

private:
    DataServer& server_;
    platform::TLock socketLock_;
    SocketHandle socket_;
};

// Each failure throws before the accept thread exists. The thread starts last, once the listener,
// port and stop event it uses are ready.
DataServer::DataServer(DataServerOptions options)
    : root_(std::move(options.Root)),
      log_(std::move(options.Log)),
      replyReady_(std::move(options.ReplyReady)),
      limits_(options.Limits) {
    CheckLimits(limits_);
    listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!listener_) throw SocketFailure("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options.Port);
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        throw SocketFailure("bind");
    }
    if (::listen(listener_.get(), SOMAXCONN) == SOCKET_ERROR) throw SocketFailure("listen");
    int length = sizeof address;
    // Reads back the bound address, so a requested port of 0 reports the ephemeral port it was
    // given.
    if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) {
        throw SocketFailure("getsockname");
    }
    port_ = ntohs(address.sin_port);
    // Manual reset and initially clear. Once set, it stays signalled for every wait by the accept
    // thread and by each connection.
    stop_.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) throw std::runtime_error("CreateEvent failed");
    acceptThread_ = std::make_unique<AcceptThread>(*this);
    acceptThread_->Start();
}

DataServer::~DataServer() {
    Stop();
}

// The event is set first so the accept loop and every serving connection see the stop. Destroying
// the accept thread joins it before the listener closes, so no connection can start after the list
// is taken.
void DataServer::Stop() {
    if (stopped_) return;
    stopped_ = true;
    ::SetEvent(stop_.get());
    acceptThread_.reset();
    listener_.reset();
    std::vector<std::unique_ptr<Connection>> open;
    {
        std::lock_guard<platform::TLock> guard(lock_);
        open.swap(connections_);
    }
    // Every connection is aborted before any is destroyed. Each one's blocked call then ends at
    // once, instead of waiting while earlier ones are joined.
    for (const auto& connection : open) connection->Abort();
    open.clear();
}

void DataServer::SetFault(const Fault& fault) {
    std::lock_guard<platform::TLock> guard(lock_);
    fault_ = fault;
}

void DataServer::QueueFault(const Fault& fault, unsigned connections) {
    std::lock_guard<platform::TLock> guard(lock_);
    // Appends that many copies to the back. A count of 0 queues nothing.
    queued_.insert(queued_.end(), connections, fault);
}

void DataServer::SetLimits(const ReplyLimits& limits) {
    CheckLimits(limits);
    std::lock_guard<platform::TLock> guard(lock_);
    limits_ = limits;
}

std::vector<ReceivedRequest> DataServer::Requests() const {
    std::lock_guard<platform::TLock> guard(lock_);
    return requests_;
}

std::uint64_t DataServer::AcceptedConnections() const {
    std::lock_guard<platform::TLock> guard(lock_);
    return accepted_;
}

std::uint64_t DataServer::FinishedConnections() const {
    std::lock_guard<platform::TLock> guard(lock_);
    return finished_;
}

bool DataServer::WaitForFinishedConnections(std::uint64_t count, DWORD timeoutMs) const {
    std::unique_lock<platform::TLock> guard(lock_);
    // Finish notifies changed_ after each ending. The result is false only when the timeout passes
    // before count is reached.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return finished_ >= count; });
}

void DataServer::AcceptLoop() {
    for (;;) {
        ReapFinishedConnections();
        const SocketWait wait = WaitForSocket(listener_.get(), false, stop_.get(), kAcceptSliceMs);
        if (wait == SocketWait::Stopped) return;
        // A wait that is neither ready nor stopped ends one slice and loops back to reap. A failed
        // accept is skipped the same way.
        if (wait != SocketWait::Ready) continue;
        SocketHandle socket(::accept(listener_.get(), nullptr, nullptr));
        if (!socket) continue;
        // Slow replies go out piece by piece, not gathered by Nagle's rule.
        const BOOL noDelay = TRUE;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        StartConnection(std::move(socket));
    }
}

void DataServer::StartConnection(SocketHandle socket) {
    std::lock_guard<platform::TLock> guard(lock_);
    // Numbers start from 1. A queued fault is used for exactly one connection. Otherwise the
    // current SetFault value is copied, so later SetFault calls do not change it.
    const std::uint64_t number = ++accepted_;
    Fault fault = fault_;
    if (!queued_.empty()) {
        fault = queued_.front();
        queued_.pop_front();
    }
    connections_.push_back(std::make_unique<Connection>(*this, std::move(socket), number, std::move(fault)));
    connections_.back()->Start();
}

void DataServer::ReapFinishedConnections() {
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<platform::TLock> guard(lock_);
        // stable_partition keeps the running connections at the front in their accept order.
        auto done = std::stable_partition(connections_.begin(), connections_.end(),
                                          [](const std::unique_ptr<Connection>& c) { return !c->Finished(); });
        std::move(done, connections_.end(), std::back_inserter(finished));
        // The finished connections are destroyed when the local vector goes out of scope, after
        // the lock is released. Their destructors join threads, and that join must not hold lock_.
        connections_.erase(done, connections_.end());
    }
}

void DataServer::Serve(Connection& connection) {
    Fault fault = connection.AssignedFault;
    const std::string prefix = "connection " + std::to_string(connection.Number) + ": ";
    const SOCKET socket = connection.Socket();
    // A random refusal is drawn from the seed and the connection number before anything is read,
    // since a refusal reads nothing. The rest of a random fault depends on the reply and is drawn
    // later.
    if (fault.Random && DrawRandomKind(fault.Seed, connection.Number, fault.Mix) == FaultKind::Refuse) {
        fault = Fault{};
        fault.Action = FaultAction::Refuse;
    }
    if (fault.Action == FaultAction::Refuse) {
        connection.Close();
        Finish(prefix + "refused");
        return;
    }

    ReceivedRequest received;
    received.Connection = connection.Number;
    // Parsing runs only when the whole request was received.
    received.Parsed = ReceiveRequest(socket, stop_.get(), received.Raw) && ParseRequest(received.Raw, received.Message);
    ReplyLimits limits;
    {
        std::lock_guard<platform::TLock> guard(lock_);
        // The request is recorded before any reply is attempted, so Requests lists it even when no
        // reply follows. The limits are copied in the same locked step, so a later SetLimits does
        // not touch this reply.
        requests_.push_back(received);
        limits = limits_;
    }
    std::string line = prefix + DescribeRequest(received);
    std::string reply;
    // A request that did not parse, or whose kind has reply type 0, gets no reply. The connection
    // is just finished and closed.
    if (!received.Parsed || ReplyTypeForKind(received.Message.Kind) == 0) {
        FinishSending(socket, stop_.get());
        Finish(line + "; no reply");
        return;
    }
    if (!BuildReply(root_, received.Message, limits, reply)) {
        FinishSending(socket, stop_.get());
        Finish(line + "; store changed while read, no reply");
        return;
    }

    // Drawn from the built reply, so the drawn fault can fit that reply's size and table.
    if (fault.Random) fault = DrawRandomFault(fault.Seed, connection.Number, fault.Mix, reply);
    line += "; fault " + DescribeFault(fault) + "; reply " + std::to_string(reply.size()) + " bytes";
    if (fault.Action == FaultAction::Stall) {
        // Nothing is sent. The connection stays open until the client closes or the server stops.
        const bool peerClosed = HoldOpen(socket, stop_.get());
        Finish(line + (peerClosed ? ", none sent, closed by the client" : ", none sent, held until stopped"));
        return;
    }
    ApplyTableFaults(fault, reply);
    if (replyReady_) replyReady_();
    // For example, close-after=1000 on a 198-byte reply sends all 198 bytes, and close-after=20
    // sends only 20.
    const std::uint64_t wanted = std::min<std::uint64_t>(reply.size(), fault.SendLimit.value_or(reply.size()));
    // Returns what actually went out, which can be less than wanted when the stop event ends the
    // send.
    const std::uint64_t sent = SendPaced(socket, reply.data(), wanted, fault.PieceSize, fault.PauseMs, stop_.get());
    line += ", sent " + std::to_string(sent);
    if (fault.HoldAfterSending) {
        const bool peerClosed = HoldOpen(socket, stop_.get());
        line += peerClosed ? ", closed by the client" : ", held until stopped";
    } else {
        FinishSending(socket, stop_.get());
        line += ", closed";
    }
    Finish(line);
}

// The counter changes under lock_, and the wake-up follows the release. The log callback runs
// under its own lock, so lines come one at a time without holding lock_.
void DataServer::Finish(const std::string& line) {
    {
        std::lock_guard<platform::TLock> guard(lock_);
        ++finished_;
    }
    changed_.notify_all();
    if (log_) {
        std::lock_guard<platform::TLock> guard(logLock_);
        log_(line);
    }
}

}  // namespace peers
