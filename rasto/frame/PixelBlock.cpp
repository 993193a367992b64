#include "frame/PixelBlock.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QX_BLOCKS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_BLOCKS_UNDER_ASAN 1
#endif
#endif

#ifdef QX_BLOCKS_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Kdi::Rasto {
namespace {

void* heapAllocate(std::size_t n) {
    return std::malloc(n);
}

std::atomic<BlockAllocator> g_allocator{heapAllocate};

bool fromHeap() {
    return g_allocator.load(std::memory_order_relaxed) == heapAllocate;
}

// A kept block must look freed to the address checker, and the part of a
// block beyond what its owner asked for must look out of bounds, as they
// would without the pool.
void markUnusable([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef QX_BLOCKS_UNDER_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

void markUsable([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef QX_BLOCKS_UNDER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

// Under the address checker a block for overwriting starts as junk, fresh
// or reused, so that code reading bytes it never wrote gives wrong pages the
// tests see instead of the zeros a fresh mapping happens to hold.
void fillUnwritten([[maybe_unused]] unsigned char* p, [[maybe_unused]] std::size_t n) {
#ifdef QX_BLOCKS_UNDER_ASAN
    if (p != nullptr)
        std::memset(p, 0xBE, n);
#endif
}

// Page-sized blocks ask for huge pages (where the system has them, one fault
// maps 2 MiB), for the first touch of a fresh block and the TLB after it.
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
// system when it is freed, so memory follows the pages in hand and the pool;
// smaller blocks (gray A4 pages, bands, raw data) stay with the heap.
constexpr std::size_t kMappedFrom = std::size_t(16) << 20;
// Each large block freed before the threshold is fixed also raises the free
// memory a heap keeps at its top to twice the block, and fixing the threshold
// leaves that as it is: a page's worth then stays with the heaps of the
// reader and image threads whenever their raw data and bands peak together,
// the more often the longer the batch. A few raw chunks' worth is kept: less
// gives the chunks back and faults them in again for every page.
constexpr std::size_t kTrimAbove = std::size_t(8) << 20;

void mapLargeBlocks() {
    static const bool fixed = [] {
        return mallopt(M_MMAP_THRESHOLD, int(kMappedFrom)) == 1 &&
               mallopt(M_TRIM_THRESHOLD, int(kTrimAbove)) == 1;
    }();
    (void)fixed;
}

// Fixed when the library is loaded, before the first page: blocks the host
// or the scanner's other threads free earlier would raise both thresholds.
struct MapLargeBlocksAtLoad {
    MapLargeBlocksAtLoad() { mapLargeBlocks(); }
} g_mapLargeBlocksAtLoad;

// Blocks from a gray A4 page up are kept, at most two colour A4 pages' worth:
// what a scan frees between one sheet and the next. More saved little
// beside it and added to the peak of a batch whose finished pages wait.
constexpr BlockPool::Limits kPoolLimits{kHugePagesFrom, 4, std::size_t(64) << 20};

unsigned char* newBlock(std::size_t n, bool zeroed) {
    // A zero-length block is still a block, distinct from "no pixels".
    const std::size_t size = n == 0 ? 1 : n;
    if (!fromHeap()) {
        auto* p = static_cast<unsigned char*>(g_allocator.load(std::memory_order_relaxed)(size));
        if (p != nullptr && zeroed)
            std::memset(p, 0, size);
        return p;
    }
    BlockPool& pool = blockPool();
    if (unsigned char* p = pool.take(size)) {
        if (zeroed)
            std::memset(p, 0, size);
        return p;
    }
    const std::size_t capacity = pool.capacityFor(size);
    if (capacity >= kHugePagesFrom)
        mapLargeBlocks();
    // From the C heap, calloc leaves a freshly mapped block as the system
    // gives it, already zero, instead of writing every byte once more.
    void* block = zeroed ? std::calloc(capacity, 1) : std::malloc(capacity);
    if (block == nullptr)
        return nullptr;
    if (capacity >= kHugePagesFrom)
        adviseHugePages(block, capacity);
    markUnusable(static_cast<unsigned char*>(block) + size, capacity - size);
    return static_cast<unsigned char*>(block);
}

} // namespace

std::size_t BlockPool::slackFor(std::size_t n) {
    return std::max(n / 8, kGranule);
}

unsigned char* BlockPool::take(std::size_t n) {
    if (n < m_limits.from)
        return nullptr;
    const std::size_t slack = slackFor(n);
    std::lock_guard lock(m_mutex);
    auto best = m_kept.end();
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
        if (it->capacity >= n && it->capacity - n <= slack &&
            (best == m_kept.end() || it->capacity < best->capacity))
            best = it;
    if (best == m_kept.end())
        return nullptr;
    unsigned char* p = best->p;
    m_bytes -= best->capacity;
    m_kept.erase(best);
    markUsable(p, n);
    return p;
}

bool BlockPool::keep(unsigned char* p, std::size_t capacity) {
    if (p == nullptr || capacity < m_limits.from || capacity > m_limits.maxBytes || m_limits.maxBlocks == 0)
        return false;
    std::vector<unsigned char*> given;
    {
        std::lock_guard lock(m_mutex);
        while (!m_kept.empty() &&
               (m_kept.size() >= m_limits.maxBlocks || m_bytes + capacity > m_limits.maxBytes)) {
            given.push_back(m_kept.front().p);
            m_bytes -= m_kept.front().capacity;
            m_kept.erase(m_kept.begin());
        }
        markUnusable(p, capacity);
        m_kept.push_back({p, capacity});
        m_bytes += capacity;
    }
    // A page-sized block goes back to the system slowly: not under the lock.
    for (unsigned char* q : given)
        std::free(q);
    return true;
}

void BlockPool::release() {
    std::vector<Kept> kept;
    {
        std::lock_guard lock(m_mutex);
        kept.swap(m_kept);
        m_bytes = 0;
    }
    for (const Kept& k : kept)
        std::free(k.p);
}

std::size_t BlockPool::blocks() const {
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

std::size_t BlockPool::bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t BlockPool::capacityFor(std::size_t n) const {
    if (n < m_limits.from || n > SIZE_MAX - kGranule)
        return n;
    return (n + kGranule - 1) / kGranule * kGranule;
}

BlockPool& blockPool() {
    // Never destroyed, since other objects' destructors let blocks go at exit
    // and at unloading; and not on the heap, where a host that unloads the
    // library would find it lost.
    alignas(BlockPool) static unsigned char storage[sizeof(BlockPool)];
    static BlockPool* const pool = new (storage) BlockPool(kPoolLimits);
    return *pool;
}

namespace {

// What the pool keeps goes back when the library is unloaded.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { blockPool().release(); }
} g_releaseAtUnload;

} // namespace

unsigned char* allocBlock(std::size_t n) {
    unsigned char* p = newBlock(n, false);
    fillUnwritten(p, n);
    return p;
}

unsigned char* allocZeroedBlock(std::size_t n) {
    return newBlock(n, true);
}

unsigned char* shrinkBlock(unsigned char* p, std::size_t n) {
    if (p == nullptr || n == 0) {
        return p;
    }
    // A block the pool would keep stays whole when it gives back no more than
    // the slack: the next page of its size needs all of it (a page decoded
    // into a block for the longest page, then cut to its length).
    if (fromHeap()) {
        const std::size_t capacity = malloc_usable_size(p);
        if (capacity >= blockPool().limits().from && n <= capacity &&
            capacity - n <= BlockPool::slackFor(n)) {
            markUnusable(p + n, capacity - n);
            return p;
        }
    }
    auto* smaller = static_cast<unsigned char*>(std::realloc(p, n));
    return smaller != nullptr ? smaller : p;
}

void freeBlock(unsigned char* p) {
    if (p == nullptr)
        return;
    if (fromHeap() && blockPool().keep(p, malloc_usable_size(p)))
        return;
    std::free(p);
}

void releasePooledBlocks() {
    blockPool().release();
}

BlockAllocator setBlockAllocator(BlockAllocator allocator) {
    return g_allocator.exchange(allocator != nullptr ? allocator : heapAllocate);
}

} // namespace Kdi::Rasto
