// A capability's value store: the item type, the read-only flag, typed reads
// and writes, and the TWAIN containers it answers and accepts.  The
// container kinds (one value, range, array, enumeration) derive from it; the
// capability id is the pool's key, not part of the object.
#pragma once

#include "ItemValue.h"
#include "twain/Twain.h"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace qxds {

enum ECapProperty : int32_t {
    kCapCurrent = 0,
    kCapDefault = 1,
    kCapMaximum = 2,
    kCapMinimum = 3,
    kCapStepSize = 4,
};

class CCapability {
public:
    CCapability(uint16_t itemType, bool readOnly);
    virtual ~CCapability() = default;

    virtual uint16_t GetContainerType() const = 0;
    // A deep copy of the same kind, or null when memory runs out.
    virtual std::unique_ptr<CCapability> Duplicate() const = 0;
    // Copies one item of the property into out; false when there is none.
    virtual bool GetValue(void* out, ECapProperty property) const = 0;
    virtual bool SetValue(const void* in, ECapProperty property) = 0;
    virtual void Reset() = 0;
    // A new zero-filled handle owned by the caller, or null.
    virtual TW_HANDLE CreateNativeContainer() const = 0;
    // Applies an application's container to the current value; a condition code.
    virtual TW_UINT16 AcceptsNativeContainer(TW_UINT16 containerType, TW_HANDLE container);

    uint16_t GetItemType() const { return mItemType; }
    bool IsReadOnly() const { return mReadOnly != 0; }
    uint32_t GetItemSize() const { return ItemSize(mItemType); }
    static uint32_t GetItemSize(uint16_t type) { return ItemSize(type); }

    // Converts value to the item type and stores it; false for frames and
    // strings and when the container refuses the value.
    template <class T> bool WriteValue(T value, ECapProperty property) {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_floating_point_v<T>)
            return WriteScalar(ItemScalar::FromFloat(static_cast<float>(value)), property);
        else
            return WriteScalar(ItemScalar::FromInteger(static_cast<int64_t>(value)), property);
    }

    // Reads the property converted to T (float, or a 32-bit integer whose
    // signedness follows T); false and out unchanged for frames, strings and
    // properties without a value.
    template <class T> bool ReadValue(T* out, ECapProperty property) const {
        static_assert(std::is_arithmetic_v<T>);
        ItemScalar v;
        if (out == nullptr || !ReadScalar(&v, property))
            return false;
        if constexpr (std::is_floating_point_v<T>)
            *out = static_cast<T>(v.ToFloat());
        else if constexpr (std::is_unsigned_v<T>)
            *out = static_cast<T>(v.ToUInt32());
        else
            *out = static_cast<T>(v.ToInt32());
        return true;
    }

    bool WriteScalar(const ItemScalar& value, ECapProperty property);
    bool ReadScalar(ItemScalar* out, ECapProperty property) const;

protected:
    // What Duplicate() answers for a kind: a copy, or null when memory runs out.
    template <class T> static std::unique_ptr<CCapability> CopyOf(const T& capability) {
        try {
            return std::make_unique<T>(capability);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // Applies one container item: fixed point as a float, frames and strings
    // byte for byte, integers through the typed write.
    TW_UINT16 ApplyContainerItem(uint16_t containerItemType, const uint8_t* item, const ItemScalar& integer);

    uint16_t mItemType;
    uint8_t mReadOnly;
};

} // namespace qxds
