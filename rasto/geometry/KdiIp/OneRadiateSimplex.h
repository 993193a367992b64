// The one-sided method of the kind-13 detector: the size engine of one side
// with the side-dependent defaults of the request (edge thresholds, which
// trim width is doubled).
#pragma once

#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/Img2_detectsize3.h"

#include <memory>

class COneRadiateSimplex : public COneRadiateMethod {
public:
    int init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;

    // The engine's option as filled from the request at init, for tests.
    const CDetectSize3::tagOPTION& option() const { return m_option; }

private:
    std::unique_ptr<CDetectSize3> m_engine;
    CDetectSize3::tagOPTION m_option{};
};
