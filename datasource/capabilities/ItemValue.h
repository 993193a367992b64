// Item types of capability values and the conversions between a stored item
// and the numbers that typed reads and writes carry.
#pragma once

#include "twain/Twain.h"

#include <cstdint>

namespace qxds {

// The data source's own item type: a float in the object, TWTY_FIX32 in
// every container.
inline constexpr uint16_t kItemTypeFloat = 256;
// The capability tables' short names of that type and of the boolean items.
inline constexpr uint16_t kFloat = kItemTypeFloat;
inline constexpr uint16_t kFalse = 0;
inline constexpr uint16_t kTrue = 1;

// Bytes of one item of `type`; 0 for a type that is not an item type.
uint32_t ItemSize(uint16_t type);
bool IsStringType(uint16_t type);
inline bool IsFrameOrString(uint16_t type) {
    return type == TWTY_FRAME || IsStringType(type);
}

// A number on its way into or out of an item: an integer or a float.
struct ItemScalar {
    bool isFloat = false;
    int64_t integer = 0;
    float real = 0.0f;

    static ItemScalar FromInteger(int64_t v) { return ItemScalar{false, v, 0.0f}; }
    static ItemScalar FromFloat(float v) { return ItemScalar{true, 0, v}; }

    float ToFloat() const;
    // Unsigned 32-bit read: integers keep their low 32 bits (so negative
    // values are sign-extended); floats truncate, negatives give 0 and
    // 2^32 and more 0xFFFFFFFF.
    uint32_t ToUInt32() const;
    // Signed 32-bit read: integers keep their low 32 bits; floats truncate
    // and saturate.
    int32_t ToInt32() const;
};

// The item's value as a number; false for frames, strings and other types.
bool DecodeItem(uint16_t type, const void* item, ItemScalar* out);
// The item bytes that store `value` as `type`; false for frames, strings and
// other types.  `out` holds at least ItemSize(type) bytes.
bool EncodeItem(uint16_t type, const ItemScalar& value, void* out);

// The 32-bit word that stands for an item in a TWAIN container: the float
// type as TW_FIX32, other items as the unsigned read gives them.
uint32_t ItemContainerWord(uint16_t type, const void* item);

} // namespace qxds
