// Pipeline stage "DetectRes": the useful resolution of a whole page (see
// DetectResolution), written where the stage record points; the pipeline
// then converts the page to it.
#pragma once

#include "frame/IPBase.h"
#include "frame/RastoExport.h"
#include "pipeline/PendingStages.h"

#include <cstdint>

namespace Kdi::Rasto {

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
