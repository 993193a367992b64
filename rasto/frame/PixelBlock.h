// Allocation of pixel blocks, never throwing: a failure gives null and the
// caller reports out of memory in its own way. Blocks come from the C heap so
// that a block written only in part (JPEG data) can give its tail back
// without being copied. Page-sized blocks that are let go wait in a small
// pool for the next page of their size (BlockPool).
#pragma once

#include "frame/RastoExport.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace Kdi::Rasto {

unsigned char* allocZeroedBlock(std::size_t n);
// For blocks that are overwritten in full right away: the bytes may be a
// reused block's.
unsigned char* allocBlock(std::size_t n);
// Keeps the first n bytes (n > 0) and gives the rest back; the block may
// move. When that fails, or the rest is too little to matter for a block
// the pool would keep, the block stays as it was and is returned.
unsigned char* shrinkBlock(unsigned char* p, std::size_t n);
void freeBlock(unsigned char* p);

// Gives every block waiting in the pool back to the system (at the end of
// a scan, so that an idle host does not keep pages it no longer needs).
RASTO_API void releasePooledBlocks();

// The function every new block is taken from (std::malloc until replaced,
// as tests do to run out of memory on purpose); what it returns must be
// released by std::free. Returns the previous one. While it is replaced the
// pool is bypassed, so every block comes from it.
using BlockAllocator = void* (*)(std::size_t);
BlockAllocator setBlockAllocator(BlockAllocator allocator);

// Blocks let go, kept for reuse. A page passes the pipeline as a few blocks
// of much the same size (the decoded scan, each stage's result, the page
// waiting for delivery); a block the system maps afresh costs a fault and a
// zero-fill every 4 KiB, more than some of the stages that fill it. The
// pool holds at most maxBlocks blocks and maxBytes in all, oldest given back
// first; a request takes the smallest block that holds it unless that is
// more than an eighth (at least a granule) larger, so a page of another size
// is not served by a much larger block. Thread-safe: pages are let go on
// another thread than the one that makes the next.
class BlockPool {
public:
    struct Limits {
        std::size_t from;      // smallest block kept
        std::size_t maxBlocks; // blocks kept at most
        std::size_t maxBytes;  // their bytes at most
    };
    // Capacities of new large blocks are whole granules, so pages of nearly
    // the same size share one capacity.
    static constexpr std::size_t kGranule = std::size_t(2) << 20;

    explicit BlockPool(Limits limits) : m_limits(limits) {}
    ~BlockPool() { release(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Null when no kept block fits n bytes.
    unsigned char* take(std::size_t n);
    // Keeps p (capacity bytes, from std::malloc) or frees it; false when
    // freed because it is too small or too large to keep.
    bool keep(unsigned char* p, std::size_t capacity);
    void release();

    std::size_t blocks() const;
    std::size_t bytes() const;
    // How much larger than n bytes a block may be and still serve them.
    static std::size_t slackFor(std::size_t n);
    // The capacity a new block for n bytes gets: n, or whole granules for a
    // block the pool would keep.
    std::size_t capacityFor(std::size_t n) const;
    const Limits& limits() const { return m_limits; }

private:
    struct Kept {
        unsigned char* p;
        std::size_t capacity;
    };
    const Limits m_limits;
    mutable std::mutex m_mutex;
    std::vector<Kept> m_kept; // oldest first
    std::size_t m_bytes = 0;
};

// The pool the allocation functions above use.
BlockPool& blockPool();

} // namespace Kdi::Rasto
