/*
 * Adds a current and a default index to the item list inherited from CCapArray. Reads turn the
 * wanted index into an item through GetValueAtIndex, while writes search the list and move an
 * index, so the list itself does not change here. The constructor and both setters keep the
 * indices inside the list, except that an empty list carries 0 and 0.
 */
#include "CapEnum.h"

#include "NativeContainer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qxds {

CCapEnum::CCapEnum(uint16_t itemType, bool readOnly, const void* items, int32_t count, int32_t currentIndex,
                   int32_t defaultIndex)
    : CCapArray(itemType, readOnly, items, count), mCurrentIndex(currentIndex), mDefaultIndex(defaultIndex) {
    const auto inList = [this](int32_t i) { return i >= 0 && i < GetValueCount(); };
    // An empty list passes only with both indices 0; GetValueAtIndex then refuses index 0, so
    // there is no value to read.
    const bool emptyList = GetValueCount() == 0 && currentIndex == 0 && defaultIndex == 0;
    if (!emptyList && !(inList(currentIndex) && inList(defaultIndex)))
        throw std::invalid_argument("enumeration index outside its list");
}

bool CCapEnum::GetValue(void* out, ECapProperty property) const {
    return GetValueAtIndex(property == kCapDefault ? mDefaultIndex : mCurrentIndex, out);
}

int32_t CCapEnum::Find(const void* value) const {
    const auto* bytes = static_cast<const uint8_t*>(value);
    const uint32_t size = GetItemSize();
    for (int32_t i = 0; i < GetValueCount(); ++i) {
        const std::vector<uint8_t>& item = mItems[i];
        if (IsStringType(mItemType)) {
            // The first byte is the length, so bytes after the text do not matter; size - 1 keeps
            // a large length byte from reading past the item.
            const size_t length = std::min<size_t>(bytes[0], size - 1);
            if (item[0] == bytes[0] && std::memcmp(item.data() + 1, bytes + 1, length) == 0)
                return i;
        } else if (std::memcmp(item.data(), bytes, size) == 0) {
            return i;
        }
    }
    return -1;
}

bool CCapEnum::SetValue(const void* in, ECapProperty property) {
    if (in == nullptr)
        return false;
    const int32_t index = Find(in);
    if (index < 0)
        return false;
    (property == kCapDefault ? mDefaultIndex : mCurrentIndex) = index;
    return true;
}

bool CCapEnum::SetCurrentIndex(int32_t index) {
    if (index < 0 || index >= GetValueCount())
        return false;
    mCurrentIndex = index;
    return true;
}

TW_HANDLE CCapEnum::CreateNativeContainer() const {
    return BuildListContainer(mItemType, mItems, kTwEnumerationHeaderSize,
                              static_cast<uint32_t>(mCurrentIndex), static_cast<uint32_t>(mDefaultIndex));
}

} // namespace qxds
