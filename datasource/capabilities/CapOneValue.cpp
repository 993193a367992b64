/*
 * Holds a current and a default item as byte vectors whose length is fixed at the item size on
 * construction, so that reads, writes and Reset copy whole items without further size checks.
 */
#include "CapOneValue.h"

#include "NativeContainer.h"

#include <cstring>

namespace qxds {

std::vector<uint8_t> CCapOneValue::CopyItem(const void* item, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(item);
    return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>(size, 0);
}

CCapOneValue::CCapOneValue(uint16_t itemType, bool readOnly, const void* current, const void* defaultValue)
    : CCapability(itemType, readOnly), mCurrent(CopyItem(current, GetItemSize())),
      mDefault(CopyItem(defaultValue, GetItemSize())) {}

bool CCapOneValue::GetValue(void* out, ECapProperty property) const {
    if (out == nullptr)
        return false;
    const std::vector<uint8_t>& item = property == kCapDefault ? mDefault : mCurrent;
    std::memcpy(out, item.data(), item.size());
    return true;
}

bool CCapOneValue::SetValue(const void* in, ECapProperty property) {
    if (in == nullptr)
        return false;
    // A property other than kCapDefault lands on the current item; in must point to at least
    // GetItemSize() bytes.
    std::vector<uint8_t>& item = property == kCapDefault ? mDefault : mCurrent;
    std::memcpy(item.data(), in, item.size());
    return true;
}

void CCapOneValue::Reset() {
    mCurrent = mDefault;
}

TW_HANDLE CCapOneValue::CreateNativeContainer() const {
    // Frames and strings are written at their full size, other types as one 32-bit word, so a
    // two-byte integer takes four bytes. The default item is not written.
    const bool wide = IsFrameOrString(mItemType);
    NativeContainerBuilder out(kTwOneValueItemOffset + (wide ? GetItemSize() : 4));
    if (!out.Ok())
        return nullptr;
    out.PutWord16(0, ContainerItemType(mItemType));
    if (wide)
        out.PutBytes(kTwOneValueItemOffset, mCurrent.data(), mCurrent.size());
    else
        out.PutWord32(kTwOneValueItemOffset, ItemContainerWord(mItemType, mCurrent.data()));
    return out.Release();
}

} // namespace qxds
