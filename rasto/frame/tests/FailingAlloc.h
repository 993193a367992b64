// Allocation failures in the library's tests: the test allocator of
// FailingNew.h, with the library's pixel blocks routed through it too.
#pragma once

#include "FailingNew.h"

#include <cstddef>

namespace frame_test {

// Sends the library's pixel blocks through the test allocator while it
// lives, so that its failures reach them as well as operator new.
class BlocksThroughTestAllocator {
public:
    BlocksThroughTestAllocator();
    ~BlocksThroughTestAllocator();
    BlocksThroughTestAllocator(const BlocksThroughTestAllocator&) = delete;
    BlocksThroughTestAllocator& operator=(const BlocksThroughTestAllocator&) = delete;
};

// Makes every allocation of at least a given size fail while it lives.
class FailAllocationsFrom {
public:
    explicit FailAllocationsFrom(std::size_t bytes) : m_fail(bytes) {}

private:
    BlocksThroughTestAllocator m_blocks;
    qx::test::FailAllocationsFrom m_fail;
};

} // namespace frame_test
