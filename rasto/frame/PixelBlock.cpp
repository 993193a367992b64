#include "frame/PixelBlock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Kdi::Rasto {
namespace {

void* heapAllocate(std::size_t n) {
    return std::malloc(n);
}

std::atomic<BlockAllocator> g_allocator{heapAllocate};

} // namespace

unsigned char* allocBlock(std::size_t n) {
    // A zero-length block is still a block, distinct from "no pixels".
    return static_cast<unsigned char*>(g_allocator.load(std::memory_order_relaxed)(n == 0 ? 1 : n));
}

unsigned char* allocZeroedBlock(std::size_t n) {
    unsigned char* p = allocBlock(n);
    if (p != nullptr) {
        std::memset(p, 0, n);
    }
    return p;
}

unsigned char* shrinkBlock(unsigned char* p, std::size_t n) {
    if (p == nullptr || n == 0) {
        return p;
    }
    auto* smaller = static_cast<unsigned char*>(std::realloc(p, n));
    return smaller != nullptr ? smaller : p;
}

void freeBlock(unsigned char* p) {
    std::free(p);
}

BlockAllocator setBlockAllocator(BlockAllocator allocator) {
    return g_allocator.exchange(allocator != nullptr ? allocator : heapAllocate);
}

} // namespace Kdi::Rasto
