// Builds the TWAIN containers that capability objects answer with: a
// zero-filled handle, the header words and the items.
#pragma once

#include "ItemValue.h"
#include "twain/Twain.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxds {

class NativeContainerBuilder {
public:
    // A zero-filled handle of size bytes; Ok() is false when memory is short.
    explicit NativeContainerBuilder(size_t size);
    ~NativeContainerBuilder();
    NativeContainerBuilder(const NativeContainerBuilder&) = delete;
    NativeContainerBuilder& operator=(const NativeContainerBuilder&) = delete;

    bool Ok() const { return mBytes != nullptr; }
    void PutWord16(size_t offset, uint16_t v);
    void PutWord32(size_t offset, uint32_t v);
    void PutBytes(size_t offset, const void* bytes, size_t count);
    // Hands the finished handle to the caller.
    TW_HANDLE Release();

private:
    TW_HANDLE mHandle;
    uint8_t* mBytes;
};

// TW_ARRAY (header 8) or TW_ENUMERATION (header 16) of the items; the float
// type goes out as TWTY_FIX32.  The caller writes enumeration indices.
TW_HANDLE BuildListContainer(uint16_t itemType, const std::vector<std::vector<uint8_t>>& items,
                             size_t headerSize, uint32_t currentIndex, uint32_t defaultIndex);

// The container's item type for an object's item type.
inline uint16_t ContainerItemType(uint16_t itemType) {
    return itemType == kItemTypeFloat ? TWTY_FIX32 : itemType;
}

} // namespace qxds
