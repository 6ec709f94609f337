#pragma once

#include "Socket.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataServerWire.h"
#include "Fault.h"
#include "ReplyPlan.h"
#include "platform/Handle.h"
#include "platform/Lock.h"

namespace peers {

struct DataServerOptions {
    std::string Root;         // the store served
    std::uint16_t Port = 0;   // on 127.0.0.1; 0 takes an ephemeral port
    ReplyLimits Limits;
    // One line per connection as it ends, called on that connection's thread, one at a time.
    std::function<void(const std::string&)> Log;
    // Called on the connection's thread when a reply is built, before its first byte is sent.
    std::function<void()> ReplyReady;
};

struct ReceivedRequest {
    std::uint64_t Connection = 0;  // from 1, in the order of accept
    std::string Raw;               // every byte read: the whole request, or what came before the peer closed
    bool Parsed = false;           // Raw is one whole request, parsed into Message
    Request Message;
};

// A data server on 127.0.0.1 for tests: one request and one reply per connection, served from
// a store folder, with scripted misbehaviour. Each connection runs on a thread of its own.
class DataServer {
public:
    // Listening when it returns; throws std::runtime_error when it cannot listen and
    // std::invalid_argument for limits below 1 byte a block or kMinReplyLimit a reply.
    explicit DataServer(DataServerOptions options);
    // Stops.
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    std::uint16_t Port() const noexcept { return port_; }

    // The fault of every connection that no queued fault is left for; "none" at first.
    void SetFault(const Fault& fault);
    // Faults for the next connections, in accept order, ahead of the one SetFault gives.
    void QueueFault(const Fault& fault, unsigned connections = 1);
    // For the connections accepted from now on.
    void SetLimits(const ReplyLimits& limits);

    // Every request read so far, in the order in which reading ended.
    std::vector<ReceivedRequest> Requests() const;
    std::uint64_t AcceptedConnections() const;
    std::uint64_t FinishedConnections() const;
    bool WaitForFinishedConnections(std::uint64_t count, DWORD timeoutMs) const;

    // Closes the listener, ends every open connection and joins the threads. Call it from
    // the thread that owns the server; a second call does nothing.
    void Stop();

private:
    class AcceptThread;
    class Connection;

    void AcceptLoop();
    void StartConnection(SocketHandle socket);
    void ReapFinishedConnections();
    void Serve(Connection& connection);
    void Finish(const std::string& line);

    WinsockSession winsock_;
    const std::string root_;
    const std::function<void(const std::string&)> log_;
    const std::function<void()> replyReady_;
    SocketHandle listener_;
    std::uint16_t port_ = 0;
    platform::KernelHandle stop_;
    bool stopped_ = false;

    mutable platform::TLock lock_;
    mutable std::condition_variable_any changed_;
    ReplyLimits limits_;
    Fault fault_;
    std::deque<Fault> queued_;
    std::vector<ReceivedRequest> requests_;
    std::uint64_t accepted_ = 0;
    std::uint64_t finished_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;

    platform::TLock logLock_;
    std::unique_ptr<AcceptThread> acceptThread_;
};

}  // namespace peers
