#include "FailingAlloc.h"
#include "frame/PixelBlock.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> g_failFrom{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t n) noexcept {
    if (n >= g_failFrom.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    return std::malloc(n == 0 ? 1 : n);
}

void* allocateOrThrow(std::size_t n) {
    void* p = allocate(n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

namespace frame_test {

// Pixel blocks come from the C heap, through the library's own hook.
FailAllocationsFrom::FailAllocationsFrom(std::size_t bytes) {
    g_failFrom.store(bytes);
    Kdi::Rasto::setBlockAllocator(allocate);
}

FailAllocationsFrom::~FailAllocationsFrom() {
    Kdi::Rasto::setBlockAllocator(nullptr);
    g_failFrom.store(std::numeric_limits<std::size_t>::max());
}

} // namespace frame_test

// Replacements for the whole test process, the library under test included.
void* operator new(std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new[](std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void operator delete(void* p) noexcept {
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
