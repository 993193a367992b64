#include "frame/PixelBlock.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Kdi::Rasto {
namespace {

void* heapAllocate(std::size_t n) {
    return std::malloc(n);
}

std::atomic<BlockAllocator> g_allocator{heapAllocate};

// A page-sized block is mapped afresh by the C heap each time, and touching
// it page by page costs a fault every 4 KiB: thousands for a colour page,
// more than some of the stages that fill it. Such blocks ask for huge pages
// (where the system has them, one fault maps 2 MiB). Measured against keeping
// freed blocks for the next page, this is as fast and holds no memory
// beyond what the page in hand needs.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugePagesFrom = 2 * kHugePage;

void adviseHugePages(void* block, std::size_t n) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (at + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = (at + n) & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// The C heap's own threshold for mapping a block follows the largest block
// freed so far: after the first page every page-sized block comes from the
// heap, and what a batch frees stays with the process, growing with the
// batch. A fixed threshold maps every colour page and gives it back to the
// system when it is freed, so memory follows the pages in hand; smaller
// blocks (gray A4 pages, bands, raw data) stay with the heap, which reuses
// them without a fault for every page.
constexpr std::size_t kMappedFrom = std::size_t(16) << 20;

void mapLargeBlocks() {
    static const bool fixed = [] { return mallopt(M_MMAP_THRESHOLD, int(kMappedFrom)) == 1; }();
    (void)fixed;
}

} // namespace

unsigned char* allocBlock(std::size_t n) {
    if (n >= kHugePagesFrom)
        mapLargeBlocks();
    // A zero-length block is still a block, distinct from "no pixels".
    void* block = g_allocator.load(std::memory_order_relaxed)(n == 0 ? 1 : n);
    if (block != nullptr && n >= kHugePagesFrom)
        adviseHugePages(block, n);
    return static_cast<unsigned char*>(block);
}

unsigned char* allocZeroedBlock(std::size_t n) {
    // From the C heap, calloc leaves a freshly mapped block as the system
    // gives it, already zero, instead of writing every byte once more.
    if (g_allocator.load(std::memory_order_relaxed) == heapAllocate) {
        if (n >= kHugePagesFrom)
            mapLargeBlocks();
        void* block = std::calloc(n == 0 ? 1 : n, 1);
        if (block != nullptr && n >= kHugePagesFrom)
            adviseHugePages(block, n);
        return static_cast<unsigned char*>(block);
    }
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
