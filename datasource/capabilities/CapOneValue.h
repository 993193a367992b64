// A capability with one current and one default item (TWON_ONEVALUE).
#pragma once

#include "Capability.h"

#include <vector>

namespace qxds {

class CCapOneValue : public CCapability {
public:
    // Copies one item from each pointer.
    CCapOneValue(uint16_t itemType, bool readOnly, const void* current, const void* defaultValue);

    uint16_t GetContainerType() const override { return TWON_ONEVALUE; }
    std::unique_ptr<CCapability> Duplicate() const override { return CopyOf(*this); }
    bool GetValue(void* out, ECapProperty property) const override;
    bool SetValue(const void* in, ECapProperty property) override;
    void Reset() override;
    TW_HANDLE CreateNativeContainer() const override;

protected:
    // size bytes from item, or size zero bytes when item is null.
    static std::vector<uint8_t> CopyItem(const void* item, uint32_t size);

    std::vector<uint8_t> mCurrent;
    std::vector<uint8_t> mDefault;
};

} // namespace qxds
