#include "twain/TwainHandle.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

// A handle points at this header; the block follows it.
struct TwHandleBlock {
    size_t size;
    int lockCount;
    alignas(std::max_align_t) unsigned char data[1];
};

namespace {

constexpr size_t kHeaderSize = offsetof(TwHandleBlock, data);

// Handles handed out and not yet disposed. A handle is looked up here before
// its memory is touched, so a freed, foreign or made-up pointer is refused
// without being read.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const TwHandleBlock*> live;
};

// Never destroyed: handles may still be disposed while the process exits.
Registry& registry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* r = new (storage) Registry;
    return *r;
}

bool isLive(TW_HANDLE handle) {
    if (handle == nullptr)
        return false;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.live.count(handle) != 0;
}

} // namespace

extern "C" {

TW_HANDLE twHandleNew(size_t size) {
    if (size > (SIZE_MAX - kHeaderSize))
        return nullptr;
    // Exactly the block, no slack after it: a read past a container's end
    // then meets the end of the allocation.
    auto* block = static_cast<TwHandleBlock*>(std::calloc(1, kHeaderSize + size));
    if (block == nullptr)
        return nullptr;
    block->size = size;
    Registry& r = registry();
    try {
        std::lock_guard lock(r.mutex);
        r.live.insert(block);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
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
    if (handle == nullptr)
        return;
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.live.erase(handle) == 0)
            return;
    }
    std::free(handle);
}
}
