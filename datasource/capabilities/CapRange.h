// A capability whose value lies between a minimum and a maximum (TWON_RANGE).
#pragma once

#include "CapOneValue.h"

namespace qxds {

class CCapRange : public CCapOneValue {
public:
    // values: five consecutive items, current, default, maximum, minimum, step.
    CCapRange(uint16_t itemType, bool readOnly, const void* values);

    uint16_t GetContainerType() const override { return TWON_RANGE; }
    std::unique_ptr<CCapability> Duplicate() const override { return CopyOf(*this); }
    bool GetValue(void* out, ECapProperty property) const override;
    // Refuses a value below the minimum or above the maximum (both ends allowed).
    bool SetValue(const void* in, ECapProperty property) override;
    TW_HANDLE CreateNativeContainer() const override;

private:
    std::vector<uint8_t> mMaximum;
    std::vector<uint8_t> mMinimum;
    std::vector<uint8_t> mStep;
};

} // namespace qxds
