/*
 * Keeps the items of a list capability as separate byte vectors of the item type's size, a list
 * that CCapEnum reuses by adding two indices into it.
 */
#include "CapArray.h"

#include "NativeContainer.h"

#include <algorithm>
#include <cstring>

namespace qxds {

CCapArray::CCapArray(uint16_t itemType, bool readOnly, const void* items, int32_t count)
    : CCapability(itemType, readOnly) {
    const auto* bytes = static_cast<const uint8_t*>(items);
    const uint32_t size = GetItemSize();
    if (bytes == nullptr)
        count = 0;
    // Item i is the bytes from size * i up to size * (i + 1): with two-byte items, item 2 is bytes
    // 4 and 5.
    for (int32_t i = 0; i < count; ++i)
        mItems.emplace_back(bytes + size * i, bytes + size * (i + 1));
}

bool CCapArray::GetValue(void*, ECapProperty) const {
    return false;
}

bool CCapArray::SetValue(const void* in, ECapProperty) {
    if (in == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(in);
    std::vector<uint8_t> item(bytes, bytes + GetItemSize());
    // Equality is by raw bytes whichever property is named, and adding a listed item still reports
    // success.
    if (std::find(mItems.begin(), mItems.end(), item) == mItems.end())
        mItems.push_back(std::move(item));
    return true;
}

bool CCapArray::GetValueAtIndex(int32_t index, void* out) const {
    if (out == nullptr || index < 0 || index >= GetValueCount() || mItems[index].size() != GetItemSize())
        return false;
    std::memcpy(out, mItems[index].data(), mItems[index].size());
    return true;
}

TW_HANDLE CCapArray::CreateNativeContainer() const {
    return BuildListContainer(mItemType, mItems, kTwArrayHeaderSize, 0, 0);
}

} // namespace qxds
