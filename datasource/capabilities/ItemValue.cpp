/*
 * Converts between the raw bytes of a capability item and ItemScalar, which holds either an
 * integer or a float. DecodeItem widens an item into a scalar and EncodeItem narrows a scalar
 * back, both choosing the width by item type, while ItemContainerWord produces the 32-bit form for
 * containers. Frames and strings are not numbers, so both directions refuse them.
 */
#include "ItemValue.h"

#include "FixedPoint.h"

#include <cmath>
#include <cstring>

namespace qxds {

namespace {

// Copying bytes keeps the access valid for an item at an address not aligned for T.
template <class T> T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Truncation toward zero into [lo, hi]; NaN gives 0.
int64_t TruncateClamped(float v, double lo, double hi) {
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(v))
        return 0;
    // Working in double keeps the 32-bit limits exact; as a float, 4294967295 would round up to
    // 2^32.
    const double t = std::trunc(static_cast<double>(v));
    if (t <= lo)
        return static_cast<int64_t>(lo);
    if (t >= hi)
        return static_cast<int64_t>(hi);
    return static_cast<int64_t>(t);
}

int64_t IntegerOf(const ItemScalar& v) {
    return v.isFloat ? TruncateClamped(v.real, -9223372036854775807.0, 9223372036854775807.0) : v.integer;
}

} // namespace

uint32_t ItemSize(uint16_t type) {
    return type == kItemTypeFloat ? 4 : TwItemSize(type);
}

// Relies on the TWAIN string types from TWTY_STR32 to TWTY_STR255 having consecutive numbers.
bool IsStringType(uint16_t type) {
    return type >= TWTY_STR32 && type <= TWTY_STR255;
}

float ItemScalar::ToFloat() const {
    return isFloat ? real : static_cast<float>(integer);
}

uint32_t ItemScalar::ToUInt32() const {
    if (!isFloat)
        return static_cast<uint32_t>(integer);
    return static_cast<uint32_t>(TruncateClamped(real, 0.0, 4294967295.0));
}

int32_t ItemScalar::ToInt32() const {
    if (!isFloat)
        return static_cast<int32_t>(static_cast<uint32_t>(integer));
    return static_cast<int32_t>(TruncateClamped(real, -2147483648.0, 2147483647.0));
}

// Signed types are sign-extended and unsigned ones zero-extended, so byte 0xFF gives -1 as
// TWTY_INT8 and 255 as TWTY_UINT8. When the result is false, *out is left as it was.
bool DecodeItem(uint16_t type, const void* item, ItemScalar* out) {
    switch (type) {
    case TWTY_INT8:
        *out = ItemScalar::FromInteger(Load<int8_t>(item));
        return true;
    case TWTY_INT16:
        *out = ItemScalar::FromInteger(Load<int16_t>(item));
        return true;
    case TWTY_INT32:
        *out = ItemScalar::FromInteger(Load<int32_t>(item));
        return true;
    case TWTY_UINT8:
        *out = ItemScalar::FromInteger(Load<uint8_t>(item));
        return true;
    case TWTY_UINT16:
    case TWTY_BOOL:
        *out = ItemScalar::FromInteger(Load<uint16_t>(item));
        return true;
    case TWTY_UINT32:
        *out = ItemScalar::FromInteger(Load<uint32_t>(item));
        return true;
    case TWTY_FIX32:
        *out = ItemScalar::FromFloat(Fix32ToFloat(Load<TW_FIX32>(item)));
        return true;
    case kItemTypeFloat:
        *out = ItemScalar::FromFloat(Load<float>(item));
        return true;
    default:
        return false;
    }
}

bool EncodeItem(uint16_t type, const ItemScalar& value, void* out) {
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8:
        Store(out, static_cast<uint8_t>(IntegerOf(value)));
        return true;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        // Signed and unsigned share a case because the low bits are the same. The 16-bit types
        // wrap rather than saturate: 70000 is stored as 4464.
        Store(out, static_cast<uint16_t>(IntegerOf(value)));
        return true;
    case TWTY_INT32:
        Store(out,
              value.isFloat ? value.ToInt32() : static_cast<int32_t>(static_cast<uint32_t>(value.integer)));
        return true;
    case TWTY_UINT32:
        Store(out, value.ToUInt32());
        return true;
    case TWTY_FIX32:
        Store(out, FloatToFix32(value.ToFloat()));
        return true;
    case kItemTypeFloat:
        Store(out, value.ToFloat());
        return true;
    default:
        return false;
    }
}

uint32_t ItemContainerWord(uint16_t type, const void* item) {
    if (type == kItemTypeFloat)
        return Fix32Bits(FloatToFix32(Load<float>(item)));
    // The bits are passed on whole; going through DecodeItem would truncate 1.5 to 1.
    if (type == TWTY_FIX32)
        return Load<uint32_t>(item);
    ItemScalar v;
    return DecodeItem(type, item, &v) ? v.ToUInt32() : 0;
}

} // namespace qxds
