// Pipeline stage "DetectRes": the useful resolution of a whole page (see
// DetectResolution), written where the stage record points; the pipeline
// then converts the page to it.
#pragma once

#include "frame/IPBase.h"
#include "frame/RastoExport.h"

#include <cstdint>

namespace Kdi::Rasto {

inline constexpr uint32_t kDetectResStageInfoSize = 24;

struct tagDETECTRESSTAGEINFO {
    uint32_t ulSize;       // 24
    int32_t* plResolution; // receives the resolution found; may be null
    int32_t lTopMargin;    // lines and columns left out
    int32_t lBottomMargin;
    int32_t lLeftMargin;
    int32_t lRightMargin;
};

class RASTO_API CDetectRes : public CIPBase {
public:
    const char* getName() const override { return "DetectRes"; }
    // 1 (page passed unchanged) when the two resolutions differ.
    int IP(CImg& image) override;
    int IPFirst(CImg&) override { return kIPNotSupported; }
    int IPMiddle(CImg&) override { return kIPNotSupported; }
    int IPLast(CImg&) override { return kIPNotSupported; }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

private:
    tagDETECTRESSTAGEINFO m_info{};
};

} // namespace Kdi::Rasto
