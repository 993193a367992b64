// Allocation of pixel blocks, never throwing: a failure gives null and the
// caller reports out of memory in its own way. Blocks come from the C heap so
// that a block written only in part (JPEG data) can give its tail back
// without being copied.
#pragma once

#include <cstddef>

namespace Kdi::Rasto {

unsigned char* allocZeroedBlock(std::size_t n);
// For blocks that are overwritten in full right away.
unsigned char* allocBlock(std::size_t n);
// Keeps the first n bytes (n > 0) and gives the rest back; the block may
// move. When that fails the block stays as it was and is returned.
unsigned char* shrinkBlock(unsigned char* p, std::size_t n);
void freeBlock(unsigned char* p);

// The function every new block is taken from (std::malloc until replaced,
// as tests do to run out of memory on purpose); what it returns must be
// released by std::free. Returns the previous one.
using BlockAllocator = void* (*)(std::size_t);
BlockAllocator setBlockAllocator(BlockAllocator allocator);

} // namespace Kdi::Rasto
