/*
 * Builds TWAIN list containers inside a locked memory handle. BuildListContainer sizes one block
 * for header and items, fills it through the builder's Put methods and hands it over with Release;
 * a builder destroyed before that frees the block. The Put methods copy bytes because a field may
 * sit at an unaligned offset, and they check no bounds, so offsets must stay within the size given
 * to the constructor.
 */
#include "NativeContainer.h"

#include "ItemValue.h"
#include "twain/TwainHandle.h"

#include <cstring>

namespace qxds {

NativeContainerBuilder::NativeContainerBuilder(size_t size)
    : mHandle(twHandleNew(size)), mBytes(static_cast<uint8_t*>(twHandleLock(mHandle))) {}

NativeContainerBuilder::~NativeContainerBuilder() {
    if (mHandle != nullptr) {
        twHandleUnlock(mHandle);
        twHandleDispose(mHandle);
    }
}

void NativeContainerBuilder::PutWord16(size_t offset, uint16_t v) {
    std::memcpy(mBytes + offset, &v, sizeof v);
}
void NativeContainerBuilder::PutWord32(size_t offset, uint32_t v) {
    std::memcpy(mBytes + offset, &v, sizeof v);
}
void NativeContainerBuilder::PutBytes(size_t offset, const void* bytes, size_t count) {
    std::memcpy(mBytes + offset, bytes, count);
}

// The caller now owns the unlocked handle. Clearing mHandle keeps the destructor from disposing
// it, and no Put may follow.
TW_HANDLE NativeContainerBuilder::Release() {
    if (mHandle != nullptr)
        twHandleUnlock(mHandle);
    TW_HANDLE h = mHandle;
    mHandle = nullptr;
    mBytes = nullptr;
    return h;
}

TW_HANDLE BuildListContainer(uint16_t itemType, const std::vector<std::vector<uint8_t>>& items,
                             size_t headerSize, uint32_t currentIndex, uint32_t defaultIndex) {
    const uint16_t outType = ContainerItemType(itemType);
    const size_t stride = ItemSize(outType);
    NativeContainerBuilder out(headerSize + stride * items.size());
    if (!out.Ok())
        return nullptr;
    out.PutWord16(0, outType);
    out.PutWord32(offsetof(TW_ENUMERATION, NumItems), static_cast<uint32_t>(items.size()));
    // The header size tells an enumeration from a plain array, which has no index fields; writing
    // them there would run into the items.
    if (headerSize == kTwEnumerationHeaderSize) {
        out.PutWord32(offsetof(TW_ENUMERATION, CurrentIndex), currentIndex);
        out.PutWord32(offsetof(TW_ENUMERATION, DefaultIndex), defaultIndex);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t at = headerSize + i * stride;
        // Floats are stored as a converted 32-bit word, not as their raw bytes; other items need
        // at least stride bytes each.
        if (itemType == kItemTypeFloat)
            out.PutWord32(at, ItemContainerWord(itemType, items[i].data()));
        else
            out.PutBytes(at, items[i].data(), stride);
    }
    return out.Release();
}

} // namespace qxds
