#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> g_failFrom{std::numeric_limits<std::size_t>::max()};

}  // namespace

FailAllocationsFrom::FailAllocationsFrom(std::size_t size) {
    g_failFrom = size;
}

FailAllocationsFrom::~FailAllocationsFrom() {
    g_failFrom = std::numeric_limits<std::size_t>::max();
}

// The runtime's array and no-throw forms come here too; its operator delete frees with free.
void* operator new(std::size_t size) {
    if (size >= g_failFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
