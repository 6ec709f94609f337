#pragma once

#include <algorithm>

// Ascending by the serial that `serialOf` gives each element; elements of one serial keep their
// order. The record lists sorted with it hold each serial once, so their order is the only one.
template <typename List, typename SerialOf>
void SortBySerial(List& list, SerialOf serialOf) {
    std::stable_sort(list.begin(), list.end(),
                     [&serialOf](const auto& left, const auto& right) { return serialOf(left) < serialOf(right); });
}

template <typename List>
void SortBySerial(List& list) {
    SortBySerial(list, [](const auto& entry) { return entry->Serial; });
}
