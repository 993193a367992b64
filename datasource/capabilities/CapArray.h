// A capability that lists items without a current one (TWON_ARRAY).
#pragma once

#include "Capability.h"

#include <vector>

namespace qxds {

class CCapArray : public CCapability {
public:
    // Copies count consecutive items.
    CCapArray(uint16_t itemType, bool readOnly, const void* items, int32_t count);

    uint16_t GetContainerType() const override { return TWON_ARRAY; }
    std::unique_ptr<CCapability> Duplicate() const override { return CopyOf(*this); }
    // An array has no current value: nothing is copied.
    bool GetValue(void* out, ECapProperty property) const override;
    // Appends the value unless an item with equal bytes is listed already.
    bool SetValue(const void* in, ECapProperty property) override;
    void Reset() override {}
    TW_HANDLE CreateNativeContainer() const override;

    bool GetValueAtIndex(int32_t index, void* out) const;
    int32_t GetValueCount() const { return static_cast<int32_t>(mItems.size()); }

protected:
    std::vector<std::vector<uint8_t>> mItems;
};

} // namespace qxds
