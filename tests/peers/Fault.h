#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the server misbehaves on one connection. A fault is written as comma-separated items
// (see ParseFault); the empty fault serves honestly.
namespace peers {

enum class FaultAction {
    Serve,   // send the (possibly altered) reply
    Refuse,  // close at once after accept, reading nothing
    Stall,   // read the request, send nothing, keep the connection open
};

// The kinds a random fault draws from.
enum class FaultKind { None, Refuse, Stall, StallAfter, CloseAfter, Length, Table, Slow };

enum class LengthMode { Absolute, Plus, Minus };

struct LengthOverride {
    LengthMode Mode = LengthMode::Absolute;
    std::uint32_t Value = 0;

    bool operator==(const LengthOverride& other) const { return Mode == other.Mode && Value == other.Value; }
};

struct Fault {
    FaultAction Action = FaultAction::Serve;
    // Only the first SendLimit bytes of the reply go out; then the connection is closed, or
    // held open when HoldAfterSending.
    std::optional<std::uint64_t> SendLimit;
    bool HoldAfterSending = false;
    // Header fields written over the honest ones; Length relative to the honest length
    // when Plus or Minus.
    std::optional<LengthOverride> Length;
    std::optional<std::uint16_t> Type;
    std::optional<std::uint32_t> Count;
    // Table fields written over those of entry number Entry (from 0), when the reply has it.
    std::uint32_t Entry = 0;
    std::optional<std::uint32_t> EntryLength;
    std::optional<std::uint32_t> Serial;
    // Sent in pieces of PieceSize bytes with PauseMs between them; 0 sends as fast as it can.
    std::uint32_t PieceSize = 0;
    std::uint32_t PauseMs = 0;
    // A fault drawn anew for every connection from Seed and the connection's number.
    bool Random = false;
    std::uint32_t Seed = 0;
    std::vector<FaultKind> Mix;  // empty: every kind

    bool operator==(const Fault& other) const;
};

// Items: none | refuse | stall | close-after=K | stall-after=K | length=N | length=+D |
// length=-D | type=N | count=N | entry=I | entry-length=N | serial=N | slow=P:M |
// random=SEED | mix=KIND+KIND... (KIND: none refuse stall stall-after close-after length
// table slow). refuse, stall and random stand alone (random with mix).
bool ParseFault(const std::string& spec, Fault& fault, std::string& error);

// The canonical text of a fault, which ParseFault reads back as the same fault.
std::string DescribeFault(const Fault& fault);

// Writes the header and table overrides into the reply.
void ApplyTableFaults(const Fault& fault, std::string& reply);

// The kind a random fault takes on this connection; known before the request is read.
FaultKind DrawRandomKind(std::uint32_t seed, std::uint64_t connection, const std::vector<FaultKind>& mix);

// The fault of that kind with its parameters drawn to fit this honest reply.
Fault DrawRandomFault(std::uint32_t seed, std::uint64_t connection, const std::vector<FaultKind>& mix,
                      const std::string& reply);

}  // namespace peers
