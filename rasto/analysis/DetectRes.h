// Pipeline stage "DetectRes": the useful resolution of a whole page (see
// DetectResolution), written where the stage record points; the pipeline
// then converts the page to it.
#pragma once

#include "frame/WholePageStage.h"
#include "pipeline/StageFactory.h"

#include <cstdint>

namespace Kdi::Rasto {

class CDetectRes : public CWholePageStage {
public:
    const char* getName() const override { return "DetectRes"; }
    // 1 (page passed unchanged) when the two resolutions differ.
    int IP(CImg& image) override;
    int setInfo(CImg& image, void* info) override;

private:
    tagDETECTRESSTAGEINFO m_info{};
};

} // namespace Kdi::Rasto
