#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

// The serials in each list that a scan fills, so that a repeated serial is found without walking
// the list. A list met for the first time is taken with what it holds already.
class ListedSerials {
public:
    template <typename List>
    bool Holds(const List& list, std::uint32_t serial) {
        return SerialsOf(list).count(serial) != 0;
    }

    // After `serial` was appended to `list`.
    template <typename List>
    void Note(const List& list, std::uint32_t serial) {
        SerialsOf(list).insert(serial);
    }

    void Clear() { serials_.clear(); }

private:
    template <typename List>
    std::unordered_set<std::uint32_t>& SerialsOf(const List& list) {
        auto [found, fresh] = serials_.try_emplace(&list);
        if (fresh) {
            for (const auto& entry : list) found->second.insert(entry->Serial);
        }
        return found->second;
    }

    std::unordered_map<const void*, std::unordered_set<std::uint32_t>> serials_;
};
