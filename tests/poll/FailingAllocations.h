#pragma once

#include <cstddef>

// While one lives, every allocation through operator new of at least `size` bytes fails with
// std::bad_alloc, as when the heap is spent; smaller ones go on. Linked into one test program,
// it replaces the global operator new there.
class FailAllocationsFrom {
public:
    explicit FailAllocationsFrom(std::size_t size);
    ~FailAllocationsFrom();
    FailAllocationsFrom(const FailAllocationsFrom&) = delete;
    FailAllocationsFrom& operator=(const FailAllocationsFrom&) = delete;
};
