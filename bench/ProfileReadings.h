#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PlainLoopbackCopy.h"

namespace bench {

// What a receiver of the profile called while it read a reply.
struct ReceptionCalls {
    std::uint64_t Reads = 0;    // recv, by the plain receivers
    std::uint64_t Waits = 0;    // select
    std::uint64_t Queries = 0;  // ioctlsocket(FIONREAD)
    std::uint64_t Turns = 0;    // calls of the client's ReceiveBytes
};

// The client's wait for data, used by every receiver that waits, and how long it lets a reply
// bring no data before it gives the reply up: they mirror kReadWaitMs and kSilenceLimitMs in
// client/OnlineClient.cpp, which that file keeps to itself.
constexpr unsigned kClientWaitMs = 500;
constexpr DWORD kClientSilenceLimitMs = 30000;

enum class ReadingKind { Plain, ClientRoutine };

// One way of reading a reply, as the plain receiver's read.
struct Reading {
    std::string Name;
    ReadingKind Kind;
    ReadSome Read;
    bool NonBlocking;  // the socket's mode once the request is out
};

// The ways of reading that the profile compares, differing only in what they call between two
// reads, and the client's own read routine; each counts its calls into calls, which must
// outlive them. Those that wait wait waitMs at a time, as the client does, and look at the
// socket's cut-off between their waits; the client's routine also fails a read that has seen
// no data for kClientSilenceLimitMs.
std::vector<Reading> ProfileReadings(ReceptionCalls& calls, unsigned waitMs);

}  // namespace bench
