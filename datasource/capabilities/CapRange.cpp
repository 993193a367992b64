/*
 * Extends the one-value store with maximum, minimum and step items and checks a value against the
 * limits before the base class stores it.
 */
#include "CapRange.h"

#include "NativeContainer.h"

#include <cmath>
#include <cstring>

namespace qxds {

namespace {

const uint8_t* NthItem(const void* values, uint32_t size, int n) {
    return values != nullptr ? static_cast<const uint8_t*>(values) + size * n : nullptr;
}

} // namespace

// The base initialiser calls ItemSize directly because GetItemSize() reads mItemType, which is not
// set until the base exists. With two-byte items the maximum comes from offset 4, the minimum from
// 6 and the step from 8; null values give five zero items.
CCapRange::CCapRange(uint16_t itemType, bool readOnly, const void* values)
    : CCapOneValue(itemType, readOnly, NthItem(values, ItemSize(itemType), 0),
                   NthItem(values, ItemSize(itemType), 1)),
      mMaximum(CopyItem(NthItem(values, GetItemSize(), 2), GetItemSize())),
      mMinimum(CopyItem(NthItem(values, GetItemSize(), 3), GetItemSize())),
      mStep(CopyItem(NthItem(values, GetItemSize(), 4), GetItemSize())) {}

bool CCapRange::GetValue(void* out, ECapProperty property) const {
    const std::vector<uint8_t>* item = nullptr;
    switch (property) {
    case kCapMaximum:
        item = &mMaximum;
        break;
    case kCapMinimum:
        item = &mMinimum;
        break;
    case kCapStepSize:
        item = &mStep;
        break;
    default:
        return CCapOneValue::GetValue(out, property);
    }
    if (out == nullptr)
        return false;
    std::memcpy(out, item->data(), item->size());
    return true;
}

bool CCapRange::SetValue(const void* in, ECapProperty property) {
    ItemScalar value;
    float maximum = 0.0f;
    float minimum = 0.0f;
    // ReadValue reaches the limits through the virtual GetValue above. It fails for items over
    // four bytes, so frames and strings are refused.
    if (in == nullptr || !DecodeItem(mItemType, in, &value) || !ReadValue(&maximum, kCapMaximum) ||
        !ReadValue(&minimum, kCapMinimum))
        return false;
    const float v = value.ToFloat();
    // With limits 50 and 600, 600 is stored and 601 refused. NaN needs its own test because both
    // comparisons are false for it. The step is not checked.
    if (std::isnan(v) || v < minimum || v > maximum)
        return false;
    return CCapOneValue::SetValue(in, property);
}

TW_HANDLE CCapRange::CreateNativeContainer() const {
    NativeContainerBuilder out(sizeof(TW_RANGE));
    if (!out.Ok())
        return nullptr;
    out.PutWord16(0, ContainerItemType(mItemType));
    out.PutWord32(offsetof(TW_RANGE, MinValue), ItemContainerWord(mItemType, mMinimum.data()));
    out.PutWord32(offsetof(TW_RANGE, MaxValue), ItemContainerWord(mItemType, mMaximum.data()));
    out.PutWord32(offsetof(TW_RANGE, StepSize), ItemContainerWord(mItemType, mStep.data()));
    out.PutWord32(offsetof(TW_RANGE, DefaultValue), ItemContainerWord(mItemType, mDefault.data()));
    out.PutWord32(offsetof(TW_RANGE, CurrentValue), ItemContainerWord(mItemType, mCurrent.data()));
    return out.Release();
}

} // namespace qxds
