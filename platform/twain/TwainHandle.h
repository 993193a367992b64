// Relocatable memory blocks ("handles") shared by applications and data
// sources: whoever receives a handle may read, resize-check and dispose it,
// whichever side made it, because both go through this one allocator.
#pragma once

#include "twain/Twain.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// A new zero-filled block of size bytes, or null when memory is short.
TW_HANDLE twHandleNew(size_t size);
// The block's first byte; null for a null or foreign handle.
void* twHandleLock(TW_HANDLE handle);
void twHandleUnlock(TW_HANDLE handle);
// Bytes in the block; 0 for a null or foreign handle.
size_t twHandleSize(TW_HANDLE handle);
void twHandleDispose(TW_HANDLE handle);
}

// Owns a handle for the scope of a C++ caller.
class TwHandleOwner {
public:
    explicit TwHandleOwner(TW_HANDLE handle = nullptr) : mHandle(handle) {}
    ~TwHandleOwner() { twHandleDispose(mHandle); }
    TwHandleOwner(const TwHandleOwner&) = delete;
    TwHandleOwner& operator=(const TwHandleOwner&) = delete;
    TW_HANDLE get() const { return mHandle; }
    TW_HANDLE release() {
        TW_HANDLE h = mHandle;
        mHandle = nullptr;
        return h;
    }

private:
    TW_HANDLE mHandle;
};

// Keeps a handle locked for the scope of a C++ reader or writer.
class TwHandleLock {
public:
    explicit TwHandleLock(TW_HANDLE handle)
        : mHandle(handle), mBytes(static_cast<uint8_t*>(twHandleLock(handle))) {}
    ~TwHandleLock() {
        if (mBytes != nullptr)
            twHandleUnlock(mHandle);
    }
    TwHandleLock(const TwHandleLock&) = delete;
    TwHandleLock& operator=(const TwHandleLock&) = delete;
    // Null for a null or foreign handle.
    uint8_t* bytes() const { return mBytes; }
    // 0 for a null or foreign handle.
    size_t size() const { return mBytes != nullptr ? twHandleSize(mHandle) : 0; }

private:
    TW_HANDLE mHandle;
    uint8_t* mBytes;
};
