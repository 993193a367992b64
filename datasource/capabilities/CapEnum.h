// A capability that chooses its current and default item from a list
// (TWON_ENUMERATION).
#pragma once

#include "CapArray.h"

namespace qxds {

class CCapEnum : public CCapArray {
public:
    // Indices outside the list are refused with std::invalid_argument.
    CCapEnum(uint16_t itemType, bool readOnly, const void* items, int32_t count, int32_t currentIndex,
             int32_t defaultIndex);

    uint16_t GetContainerType() const override { return TWON_ENUMERATION; }
    std::unique_ptr<CCapability> Duplicate() const override { return CopyOf(*this); }
    bool GetValue(void* out, ECapProperty property) const override;
    // Selects the first listed item equal to the value (strings compare their
    // length byte and characters); false, indices unchanged, when none is.
    bool SetValue(const void* in, ECapProperty property) override;
    void Reset() override { mCurrentIndex = mDefaultIndex; }
    TW_HANDLE CreateNativeContainer() const override;

    int32_t GetCurrentIndex() const { return mCurrentIndex; }
    int32_t GetDefaultIndex() const { return mDefaultIndex; }
    bool SetCurrentIndex(int32_t index);

private:
    int32_t Find(const void* value) const;

    int32_t mCurrentIndex;
    int32_t mDefaultIndex;
};

} // namespace qxds
