// Edge-emphasis stage: sharpens 8-bit gray and colour pages band by band
// through an edge kernel, holding back the one line the window needs.
#pragma once

#include "filters/KdiIp/EdgeFunc.h"
#include "frame/IPBase.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

// Per-page setting filled by the data source.
struct tagEMPHASISEDGEINFO {
    uint32_t ulSize;          // 8
    uint32_t ulEmphasisLevel; // 1..5
};
static_assert(sizeof(tagEMPHASISEDGEINFO) == 8);

// The stage's settings record, built by the filter chain for every call.
struct tagEMPHASISEDGEV3INFO {
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t ulSize; // 44
    uint32_t ulLevel;
    uint8_t bUseParameter;
    uint8_t reserved3[3];
    int32_t lThreshold1;
    int32_t lNumerator1;
    int32_t lDenominator1;
    int32_t lThreshold2;
    int32_t lNumerator2;
    int32_t lDenominator2;
};
static_assert(sizeof(tagEMPHASISEDGEV3INFO) == 44);
inline constexpr uint32_t kEmphasisEdgeV3InfoSize = 44;

class CEmphasisEdge : public CIPBase {
public:
    CEmphasisEdge();
    ~CEmphasisEdge() override;
    CEmphasisEdge(const CEmphasisEdge&) = delete;
    CEmphasisEdge& operator=(const CEmphasisEdge&) = delete;

    const char* getName() const override { return "EmphasisEdge"; }
    int IP(CImg& image) override;
    int IPFirst(CImg& band) override;
    int IPMiddle(CImg& band) override;
    int IPLast(CImg& band) override;
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

    void setEmphasisEdgeHandleInfo(tagEDGEINFO& request, int32_t lines, void* handle) const;
    void releaseEmphasisEdgeHandle();

private:
    int createEmphasisEdgeHandle(CImg& image);
    int wholePage(CImg& image);
    int firstBand(CImg& band);
    int lastBandHolding(CImg& band);
    using EdgeCall = int (*)(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagEDGEINFO*);
    // One handle-function call with the stage's request; keeps what it hands
    // back. 0, 3 when the kernel ran out of memory, else 2.
    int callKernel(EdgeCall call, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src);
    // The call over the band's own lines, with callKernel's result.
    int inPlace(EdgeCall call, CImg& band);

    tagEMPHASISEDGEV3INFO m_info;
    Kdi::tagIMAGEINFO m_saved; // lHeight: lines the kernel holds back
    void* m_hEdgeFunc = nullptr;
    int32_t m_lLines = 0;
};

} // namespace Kdi::Rasto
