/*
 * Routes the process's plain and nothrow operator new through allocate, which can fail on request
 * in two ways: by size, set by FailAllocationsFrom, or by count, set by AllocationFault. The
 * guards hold no state of their own; they write the atomics below, which is why only one of a kind
 * may live at a time. The count runs only while armed.
 */
#include "FailingNew.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> g_failFrom{std::numeric_limits<std::size_t>::max()};
std::atomic<bool> g_armed{false};
std::atomic<long> g_countdown{-1};
std::atomic<bool> g_struck{false};

bool faultDue() {
    if (!g_armed.load(std::memory_order_relaxed))
        return false;
    long left = g_countdown.load(std::memory_order_relaxed);
    // Takes one ticket per allocation, also across threads; a failed exchange reloads left. With n
    // = 2 the calls see 2, 1 and 0, the third strikes, and the counter rests at -1.
    while (left >= 0 && !g_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left != 0)
        return false;
    g_struck.store(true, std::memory_order_relaxed);
    return true;
}

void* allocateOrThrow(std::size_t n) {
    void* p = qx::test::allocate(n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace qx::test {

void* allocate(std::size_t n) noexcept {
    // A failure by size comes first and uses up no count.
    if (n >= g_failFrom.load(std::memory_order_relaxed) || faultDue())
        return nullptr;
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(n == 0 ? 1 : n);
}

FailAllocationsFrom::FailAllocationsFrom(std::size_t bytes) {
    g_failFrom.store(bytes);
}

FailAllocationsFrom::~FailAllocationsFrom() {
    g_failFrom.store(std::numeric_limits<std::size_t>::max());
}

AllocationFault::AllocationFault(long n) {
    g_struck.store(false);
    g_countdown.store(n);
}

void AllocationFault::arm() {
    g_armed.store(true);
}

void AllocationFault::disarm() {
    g_armed.store(false);
}

bool AllocationFault::struck() const {
    return g_struck.load();
}

} // namespace qx::test

// Replacements for the whole test process, the code under test included.
void* operator new(std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new[](std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return qx::test::allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return qx::test::allocate(n);
}
void operator delete(void* p) noexcept {
    // Pairs with the std::malloc in allocate, as do the forms below.
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
