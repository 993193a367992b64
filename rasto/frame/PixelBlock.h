// Allocation of pixel blocks with the array allocator, never throwing: a
// failure gives null and the caller reports out of memory in its own way.
#pragma once

#include <cstddef>
#include <new>

namespace Kdi::Rasto {

inline unsigned char* allocZeroedBlock(std::size_t n) {
    return new (std::nothrow) unsigned char[n]();
}

// For blocks that are overwritten in full right away.
inline unsigned char* allocBlock(std::size_t n) {
    return new (std::nothrow) unsigned char[n];
}

inline void freeBlock(unsigned char* p) {
    delete[] p;
}

} // namespace Kdi::Rasto
