/*
 * Routes pixel blocks to the test allocator per object; destruction sets null, not the previous
 * allocator.
 */
#include "FailingAlloc.h"

#include "frame/PixelBlock.h"

namespace frame_test {

BlocksThroughTestAllocator::BlocksThroughTestAllocator() {
    Kdi::Rasto::setBlockAllocator(qx::test::allocate);
}

BlocksThroughTestAllocator::~BlocksThroughTestAllocator() {
    Kdi::Rasto::setBlockAllocator(nullptr);
}

} // namespace frame_test
