/*
 * Converts between typed values, raw items and the containers an application sends.
 * AcceptsNativeContainer checks the read-only flag, the size and the item type, finds the one item
 * that counts and passes it to ApplyContainerItem. That picks a raw copy, a fixed-point conversion
 * or WriteScalar, and each way leads to the derived class's virtual SetValue, which may still
 * refuse the value.
 */
#include "Capability.h"

#include "FixedPoint.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace qxds {

namespace {

uint32_t LoadWord(const uint8_t* p) {
    // Copied rather than read through a cast, since an item inside a container need not be aligned
    // to four bytes.
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

CCapability::CCapability(uint16_t itemType, bool readOnly)
    : mItemType(itemType), mReadOnly(readOnly ? 1 : 0) {
    if (ItemSize(itemType) == 0)
        throw std::invalid_argument("capability item type");
}

bool CCapability::WriteScalar(const ItemScalar& value, ECapProperty property) {
    if (IsFrameOrString(mItemType))
        return false;
    uint8_t item[4] = {};
    if (!EncodeItem(mItemType, value, item))
        return false;
    return SetValue(item, property);
}

bool CCapability::ReadScalar(ItemScalar* out, ECapProperty property) const {
    if (GetItemSize() > 4)
        return false;
    uint8_t item[4] = {};
    if (!GetValue(item, property))
        return false;
    return DecodeItem(mItemType, item, out);
}

TW_UINT16 CCapability::ApplyContainerItem(uint16_t containerItemType, const uint8_t* item,
                                          const ItemScalar& integer) {
    bool stored = false;
    // A float capability receives its value as fixed point and converts it; a fixed-point
    // capability takes the four bytes as they are.
    if (containerItemType == TWTY_FIX32) {
        if (mItemType == kItemTypeFloat)
            stored = WriteValue(Fix32ToFloat(Fix32FromBits(LoadWord(item))), kCapCurrent);
        else
            stored = SetValue(item, kCapCurrent);
    } else if (IsFrameOrString(containerItemType)) {
        stored = SetValue(item, kCapCurrent);
    } else {
        stored = WriteScalar(integer, kCapCurrent);
    }
    return stored ? TWCC_SUCCESS : TWCC_BADVALUE;
}

TW_UINT16 CCapability::AcceptsNativeContainer(TW_UINT16 containerType, TW_HANDLE container) {
    if (IsReadOnly())
        return TWCC_CAPBADOPERATION;
    const TwHandleLock locked(container);
    const uint8_t* bytes = locked.bytes();
    const size_t size = locked.size();
    if (bytes == nullptr || size < 2)
        return TWCC_BADVALUE;

    uint16_t itemType;
    std::memcpy(&itemType, bytes, sizeof itemType);
    // Fixed point is the one foreign type accepted, and only by a float capability.
    const bool typeMatches = itemType == mItemType || (mItemType == kItemTypeFloat && itemType == TWTY_FIX32);
    if (!typeMatches || itemType > TWTY_STR255)
        return TWCC_BADVALUE;
    const uint32_t itemSize = ItemSize(itemType);

    switch (containerType) {
    case TWON_ONEVALUE: {
        const uint8_t* item = bytes + kTwOneValueItemOffset;
        // The value is read as a whole 32-bit word below, so even a one-byte item needs four bytes
        // here.
        if (size < kTwOneValueItemOffset + std::max<uint32_t>(itemSize, 4))
            return TWCC_BADVALUE;
        return ApplyContainerItem(itemType, item, ItemScalar::FromInteger(LoadWord(item)));
    }
    case TWON_RANGE: {
        // A range holds 32-bit words: a frame or string cannot be its value.
        if (size < sizeof(TW_RANGE) || IsFrameOrString(itemType))
            return TWCC_BADVALUE;
        // Only the current value is taken; the limits, step and default in the application's range
        // are ignored.
        const uint8_t* item = bytes + offsetof(TW_RANGE, CurrentValue);
        return ApplyContainerItem(itemType, item, ItemScalar::FromInteger(LoadWord(item)));
    }
    case TWON_ENUMERATION: {
        if (size < kTwEnumerationHeaderSize)
            return TWCC_BADVALUE;
        const uint32_t count = LoadWord(bytes + offsetof(TW_ENUMERATION, NumItems));
        const uint32_t current = LoadWord(bytes + offsetof(TW_ENUMERATION, CurrentIndex));
        // An empty list fails too, as no index is below 0. The product is formed in 64 bits:
        // 0x40000000 items of four bytes would wrap to 0 in 32.
        if (current >= count || size < kTwEnumerationHeaderSize + uint64_t{count} * itemSize)
            return TWCC_BADVALUE;
        const uint8_t* item = bytes + kTwEnumerationHeaderSize + uint64_t{current} * itemSize;
        ItemScalar integer;
        // List items are packed at their own size, so a two-byte integer is decoded as such and
        // not as a 32-bit word.
        if (!IsFrameOrString(itemType) && itemType != TWTY_FIX32 && !DecodeItem(itemType, item, &integer))
            return TWCC_BADVALUE;
        return ApplyContainerItem(itemType, item, integer);
    }
    default:
        return TWCC_BADVALUE;
    }
}

} // namespace qxds
