/*
 * Reads and writes length-prefixed strings in fixed slots, bounding the length by the slot in both
 * directions; a null or zero-size slot is left alone or reads as empty.
 */
#include "twain/PascalString.h"

#include <algorithm>
#include <cstring>

namespace qx::twain {

void SetPascalString(uint8_t* slot, size_t slotSize, std::string_view text) {
    if (slot == nullptr || slotSize == 0)
        return;
    // One byte holds the length, so a 34-byte slot takes at most 33 characters.
    const size_t length = std::min({text.size(), slotSize - 1, size_t{255}});
    std::memset(slot, 0, slotSize);
    slot[0] = static_cast<uint8_t>(length);
    std::memcpy(slot + 1, text.data(), length);
}

std::string GetPascalString(const uint8_t* slot, size_t slotSize) {
    if (slot == nullptr || slotSize == 0)
        return {};
    const size_t length = std::min<size_t>(slot[0], slotSize - 1);
    return std::string(reinterpret_cast<const char*>(slot + 1), length);
}

} // namespace qx::twain
