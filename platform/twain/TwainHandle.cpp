#include "twain/TwainHandle.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// A handle points at this header; the block follows it.  The tag lets a
// receiver refuse a pointer that did not come from here, or one already freed.
struct TwHandleBlock {
    uint64_t tag;
    size_t size;
    int lockCount;
    alignas(std::max_align_t) unsigned char data[1];
};

namespace {

constexpr uint64_t kLiveTag = 0x5457484e444c4521ull; // "TWHNDLE!"
constexpr uint64_t kDeadTag = 0x5457484e44444541ull;
constexpr size_t kHeaderSize = offsetof(TwHandleBlock, data);

bool isLive(const TwHandleBlock* block) {
    return block != nullptr && block->tag == kLiveTag;
}

} // namespace

extern "C" {

TW_HANDLE twHandleNew(size_t size) {
    if (size > (SIZE_MAX - kHeaderSize))
        return nullptr;
    // Exactly the block, no slack after it: a read past a container's end
    // then meets the end of the allocation.
    void* raw = std::calloc(1, kHeaderSize + size);
    if (raw == nullptr)
        return nullptr;
    auto* block = static_cast<TwHandleBlock*>(raw);
    block->tag = kLiveTag;
    block->size = size;
    return block;
}

void* twHandleLock(TW_HANDLE handle) {
    if (!isLive(handle))
        return nullptr;
    ++handle->lockCount;
    return handle->data;
}

void twHandleUnlock(TW_HANDLE handle) {
    if (isLive(handle) && handle->lockCount > 0)
        --handle->lockCount;
}

size_t twHandleSize(TW_HANDLE handle) {
    return isLive(handle) ? handle->size : 0;
}

void twHandleDispose(TW_HANDLE handle) {
    if (!isLive(handle))
        return;
    handle->tag = kDeadTag;
    std::free(handle);
}
}
