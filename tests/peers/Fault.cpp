/*
 * Turns fault specs such as close-after=100,length=+5 into a Fault and back into text, spoils a
 * finished reply's header and table as a Fault asks, and draws random faults. ParseFault splits
 * the spec on commas and has ParseItem set one field per item, then checks which items may stand
 * together. Random draws seed a generator from the seed and the connection number. So
 * DrawRandomKind, which needs no reply, and DrawRandomFault, which sizes its fault to the reply,
 * pick the same kind for one connection.
 */
#include "Fault.h"

#include <algorithm>
#include <random>

#include "DataServerWire.h"
#include "DecimalText.h"

namespace peers {

namespace {

struct KindName {
    FaultKind Kind;
    const char* Name;
};

constexpr KindName kKindNames[] = {
    {FaultKind::None, "none"},         {FaultKind::Refuse, "refuse"},          {FaultKind::Stall, "stall"},
    {FaultKind::StallAfter, "stall-after"}, {FaultKind::CloseAfter, "close-after"}, {FaultKind::Length, "length"},
    {FaultKind::Table, "table"},       {FaultKind::Slow, "slow"},
};

const char* NameOf(FaultKind kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.Kind == kind) return entry.Name;
    }
    return "?";
}

bool KindFromName(const std::string& name, FaultKind& kind) {
    for (const KindName& entry : kKindNames) {
        if (name == entry.Name) {
            kind = entry.Kind;
            return true;
        }
    }
    return false;
}

template <typename T>
bool ParseField(const std::string& text, std::optional<T>& field) {
    std::uint64_t value = 0;
    // Casting ~T(0) back to T gives the largest value of an unsigned T, even when ~ promotes a
    // narrow T to int; for a 16-bit T the bound is 65535.
    if (!ParseDecimal(text, static_cast<std::uint64_t>(static_cast<T>(~T(0))), value)) return false;
    field = static_cast<T>(value);
    return true;
}

// Always gives at least one part, empty parts included: an empty text gives one empty part, and
// a,,b gives a, an empty part and b.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool ParseLength(const std::string& text, LengthOverride& length) {
    std::string digits = text;
    length.Mode = LengthMode::Absolute;
    // A leading + or - makes the value relative to the honest length. A sign with no digits after
    // it fails in ParseDecimal.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        length.Mode = text[0] == '+' ? LengthMode::Plus : LengthMode::Minus;
        digits = text.substr(1);
    }
    std::uint64_t value = 0;
    if (!ParseDecimal(digits, 0xFFFFFFFFull, value)) return false;
    length.Value = static_cast<std::uint32_t>(value);
    return true;
}

// Items without = may only be none, refuse or stall, and giving any of these a value fails. Other
// fields take the last value given, so type=2,type=4 leaves 4, while mix appends. close-after and
// stall-after share SendLimit, so only one of them may appear, and only once.
bool ParseItem(const std::string& name, const std::string& value, bool hasValue, Fault& fault, bool& standsAlone) {
    if (!hasValue) {
        if (name == "none") return true;
        if (name == "refuse" || name == "stall") {
            fault.Action = name == "refuse" ? FaultAction::Refuse : FaultAction::Stall;
            standsAlone = true;
            return true;
        }
        return false;
    }
    if (name == "close-after" || name == "stall-after") {
        if (fault.SendLimit) return false;
        fault.HoldAfterSending = name == "stall-after";
        return ParseField(value, fault.SendLimit);
    }
    if (name == "length") {
        LengthOverride length;
        if (!ParseLength(value, length)) return false;
        fault.Length = length;
        return true;
    }
    if (name == "type") return ParseField(value, fault.Type);
    if (name == "count") return ParseField(value, fault.Count);
    if (name == "entry-length") return ParseField(value, fault.EntryLength);
    if (name == "serial") return ParseField(value, fault.Serial);
    if (name == "entry") {
        std::optional<std::uint32_t> entry;
        if (!ParseField(value, entry)) return false;
        fault.Entry = *entry;
        return true;
    }
    if (name == "slow") {
        const std::vector<std::string> parts = Split(value, ':');
        std::optional<std::uint32_t> piece, pause;
        // slow needs exactly piece:pause with a nonzero piece, as in slow=512:10.
        if (parts.size() != 2 || !ParseField(parts[0], piece) || !ParseField(parts[1], pause) || *piece == 0) {
            return false;
        }
        fault.PieceSize = *piece;
        fault.PauseMs = *pause;
        return true;
    }
    if (name == "random") {
        std::optional<std::uint32_t> seed;
        if (!ParseField(value, seed)) return false;
        fault.Random = true;
        fault.Seed = *seed;
        return true;
    }
    if (name == "mix") {
        for (const std::string& kindName : Split(value, '+')) {
            FaultKind kind;
            if (!KindFromName(kindName, kind)) return false;
            fault.Mix.push_back(kind);
        }
        return true;
    }
    return false;
}

// Seeding with the seed and both halves of the 64-bit connection number gives each connection its
// own sequence, which the same seed repeats.
std::mt19937 GeneratorFor(std::uint32_t seed, std::uint64_t connection) {
    std::seed_seq sequence{seed, static_cast<std::uint32_t>(connection), static_cast<std::uint32_t>(connection >> 32)};
    return std::mt19937(sequence);
}

const std::vector<FaultKind>& KindsOf(const std::vector<FaultKind>& mix) {
    static const std::vector<FaultKind> every = {FaultKind::None,       FaultKind::Refuse, FaultKind::Stall,
                                                 FaultKind::StallAfter, FaultKind::CloseAfter, FaultKind::Length,
                                                 FaultKind::Table,      FaultKind::Slow};
    // An empty mix draws from all eight kinds.
    return mix.empty() ? every : mix;
}

// Where the honest reply's blocks begin.
std::uint64_t HeadLengthOf(const std::string& reply) {
    return kReplyHeaderSize + kReplyEntrySize * static_cast<std::uint64_t>(GetU32(reply.data() + 6));
}

Fault DrawTableFault(std::mt19937& random, const std::string& reply) {
    Fault fault;
    const std::uint32_t count = GetU32(reply.data() + 6);
    unsigned choice = random() % 5;
    // Choices 1 to 3 spoil one entry, so a reply with no entries gets the count fault instead.
    if (count == 0 && choice >= 1 && choice <= 3) choice = 4;  // no entry to spoil
    switch (choice) {
        case 0: fault.Type = GetU16(reply.data() + 4) == 2 ? 4 : 2; break;
        case 1: fault.EntryLength = 25; break;
        case 2: fault.Serial = 0; break;
        case 3: fault.Serial = 10000000; break;
        // A count whose table alone outgrows the reply: a 130-byte reply gives 130 / 24 + 1 = 6,
        // and 10 + 6 × 24 = 154, which is more than 130.
        default: fault.Count = static_cast<std::uint32_t>(reply.size() / kReplyEntrySize + 1); break;
    }
    // A Serial set to 0 still counts here, because has_value is what is tested. Count is nonzero
    // here because of the switch above.
    if (fault.EntryLength || fault.Serial) fault.Entry = random() % count;
    return fault;
}

Fault DrawLengthFault(std::mt19937& random, const std::string& reply) {
    Fault fault;
    LengthOverride length;
    const std::uint64_t blocks = reply.size() - std::min<std::uint64_t>(HeadLengthOf(reply), reply.size());
    unsigned choice = random() % 4;
    // Shortening is only drawn when the reply has block bytes, which also keeps random() % blocks
    // from dividing by zero.
    if (choice == 3 && blocks == 0) choice = 2;
    switch (choice) {
        case 0: length.Value = 9; break;
        case 1: length.Value = 524288001; break;
        case 2:
            length.Mode = LengthMode::Plus;
            length.Value = 1 + random() % 1000;
            break;
        default:
            length.Mode = LengthMode::Minus;
            // Removes 1 to blocks bytes, so the claimed length never drops below the head's.
            length.Value = static_cast<std::uint32_t>(1 + random() % blocks);
            break;
    }
    fault.Length = length;
    return fault;
}

}  // namespace

// Compares field by field; a field added to Fault has to be compared here as well.
bool Fault::operator==(const Fault& other) const {
    return Action == other.Action && SendLimit == other.SendLimit && HoldAfterSending == other.HoldAfterSending &&
           Length == other.Length && Type == other.Type && Count == other.Count && Entry == other.Entry &&
           EntryLength == other.EntryLength && Serial == other.Serial && PieceSize == other.PieceSize &&
           PauseMs == other.PauseMs && Random == other.Random && Seed == other.Seed && Mix == other.Mix;
}

bool ParseFault(const std::string& spec, Fault& fault, std::string& error) {
    // Cleared first so nothing from an earlier spec carries over. After a failure, fault may hold
    // the items parsed before the bad one.
    fault = Fault{};
    if (spec.empty()) {
        error = "empty fault";
        return false;
    }
    const std::vector<std::string> items = Split(spec, ',');
    bool standsAlone = false;
    for (const std::string& item : items) {
        const std::size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
        if (!ParseItem(name, value, equals != std::string::npos, fault, standsAlone)) {
            error = "bad fault item \"" + item + "\"";
            return false;
        }
    }
    // random may stand only with a single mix item, and refuse or stall must be the only item. So
    // random=7 and random=7,mix=slow+table pass, while random=7,type=4 and a mix without random
    // fail.
    const bool onlyRandom = fault.Random && items.size() == (fault.Mix.empty() ? 1u : 2u);
    if ((standsAlone && items.size() != 1) || (fault.Random && !onlyRandom) || (!fault.Mix.empty() && !fault.Random)) {
        error = "refuse, stall and random (with mix) stand alone: \"" + spec + "\"";
        return false;
    }
    return true;
}

// Writes items in a fixed order and leaves out fields at their defaults: Entry 0 and PieceSize 0
// are not written, and a Fault with nothing set becomes none.
std::string DescribeFault(const Fault& fault) {
    if (fault.Random) {
        std::string text = "random=" + std::to_string(fault.Seed);
        for (std::size_t i = 0; i < fault.Mix.size(); ++i) text += (i == 0 ? ",mix=" : "+") + std::string(NameOf(fault.Mix[i]));
        return text;
    }
    if (fault.Action == FaultAction::Refuse) return "refuse";
    if (fault.Action == FaultAction::Stall) return "stall";
    std::vector<std::string> items;
    if (fault.SendLimit) {
        items.push_back(std::string(fault.HoldAfterSending ? "stall-after=" : "close-after=") +
                        std::to_string(*fault.SendLimit));
    }
    if (fault.Length) {
        const char* sign = fault.Length->Mode == LengthMode::Plus ? "+" : fault.Length->Mode == LengthMode::Minus ? "-" : "";
        items.push_back("length=" + std::string(sign) + std::to_string(fault.Length->Value));
    }
    if (fault.Type) items.push_back("type=" + std::to_string(*fault.Type));
    if (fault.Count) items.push_back("count=" + std::to_string(*fault.Count));
    if (fault.Entry != 0) items.push_back("entry=" + std::to_string(fault.Entry));
    if (fault.EntryLength) items.push_back("entry-length=" + std::to_string(*fault.EntryLength));
    if (fault.Serial) items.push_back("serial=" + std::to_string(*fault.Serial));
    if (fault.PieceSize != 0) items.push_back("slow=" + std::to_string(fault.PieceSize) + ":" + std::to_string(fault.PauseMs));
    if (items.empty()) return "none";
    std::string text = items[0];
    for (std::size_t i = 1; i < items.size(); ++i) text += "," + items[i];
    return text;
}

void ApplyTableFaults(const Fault& fault, std::string& reply) {
    if (reply.size() < kReplyHeaderSize) return;
    const std::uint64_t entryOffset = kReplyHeaderSize + kReplyEntrySize * static_cast<std::uint64_t>(fault.Entry);
    // Uses the honest count, read before any Count override below, and spoils the entry only if
    // all 24 of its bytes lie within the reply.
    if (fault.Entry < GetU32(reply.data() + 6) && entryOffset + kReplyEntrySize <= reply.size()) {
        if (fault.EntryLength) PutU32(reply, entryOffset, *fault.EntryLength);
        if (fault.Serial) PutU32(reply, entryOffset + 4, *fault.Serial);
    }
    if (fault.Type) PutU16(reply, 4, *fault.Type);
    if (fault.Count) PutU32(reply, 6, *fault.Count);
    if (fault.Length) {
        const std::uint64_t honest = reply.size();
        const std::uint64_t value = fault.Length->Value;
        std::uint64_t length = value;
        if (fault.Length->Mode == LengthMode::Plus) length = std::min<std::uint64_t>(honest + value, 0xFFFFFFFFull);
        // Measured from the bytes actually present, not from the header. A 130-byte reply with
        // length=+5 claims 135, with -30 claims 100, and with -200 claims 0; + stops at
        // 0xFFFFFFFF.
        if (fault.Length->Mode == LengthMode::Minus) length = value >= honest ? 0 : honest - value;
        PutU32(reply, 0, static_cast<std::uint32_t>(length));
    }
}

FaultKind DrawRandomKind(std::uint32_t seed, std::uint64_t connection, const std::vector<FaultKind>& mix) {
    std::mt19937 random = GeneratorFor(seed, connection);
    const std::vector<FaultKind>& kinds = KindsOf(mix);
    return kinds[random() % kinds.size()];
}

Fault DrawRandomFault(std::uint32_t seed, std::uint64_t connection, const std::vector<FaultKind>& mix,
                      const std::string& reply) {
    // Both draw functions rebuild the generator from the same seed and connection, so calling
    // either one leaves no state behind.
    std::mt19937 random = GeneratorFor(seed, connection);
    const std::vector<FaultKind>& kinds = KindsOf(mix);
    const FaultKind kind = kinds[random() % kinds.size()];  // the same first draw as DrawRandomKind
    Fault fault;
    // A reply shorter than a header gets no fault, even when the drawn kind would refuse or stall.
    if (reply.size() < kReplyHeaderSize) return fault;
    switch (kind) {
        case FaultKind::None: break;
        case FaultKind::Refuse: fault.Action = FaultAction::Refuse; break;
        case FaultKind::Stall: fault.Action = FaultAction::Stall; break;
        case FaultKind::StallAfter:
        case FaultKind::CloseAfter:
            // Between 0 and one byte less than the whole reply is sent before closing or stalling.
            fault.SendLimit = random() % reply.size();
            fault.HoldAfterSending = kind == FaultKind::StallAfter;
            break;
        case FaultKind::Length: fault = DrawLengthFault(random, reply); break;
        case FaultKind::Table: fault = DrawTableFault(random, reply); break;
        case FaultKind::Slow:
            // At most about 64 pieces, so that a large reply is slow but not endless.
            fault.PieceSize = static_cast<std::uint32_t>(
                std::max<std::uint64_t>(1 + random() % 64, reply.size() / 64));
            fault.PauseMs = random() % 20;
            break;
    }
    return fault;
}

}  // namespace peers
