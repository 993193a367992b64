// Pipeline stage that turns an 8-bit page into a 1-bit page with the model's
// thresholds, band by band (or the whole page for text enhancement).
#pragma once

#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/IPBase.h"

#include <cstdint>

namespace Kdi::Rasto {

// Version tag of the stage record.
inline constexpr uint32_t kGrayToBinaryInfoSize = 16;

struct tagGRAYTOBINARYINFO {
    uint32_t ulSize;
    uint32_t Method;       // binarisation kind: 0, 1, 8 or 13 from the data source
    uint32_t ulBrightness; // only the low byte is used
    uint32_t ulContrast;   // second parameter of kind 8
};
static_assert(sizeof(tagGRAYTOBINARYINFO) == 16);

class CGrayToBinary : public CIPBase {
public:
    CGrayToBinary();
    ~CGrayToBinary() override;
    CGrayToBinary(const CGrayToBinary&) = delete;
    CGrayToBinary& operator=(const CGrayToBinary&) = delete;

    const char* getName() const override { return "GrayToBinary"; }
    int IP(CImg& image) override;
    int IPFirst(CImg& band) override;
    int IPMiddle(CImg& band) override;
    int IPLast(CImg& band) override;
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

    const tagBINFUNCINFO& binFuncInfo() const { return m_binInfo; }

private:
    void releaseBinalizeHandle();
    int GrayToBinary(CImg& band);

    tagGRAYTOBINARYINFO m_info{};
    tagBINFUNCINFO m_binInfo{};
};

} // namespace Kdi::Rasto
