// The black-background method of the kind-13 detector: the side-edge engine
// on the page's own bands, its corners trimmed and named by their role.
#pragma once

#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/Img2_sideedge.h"

#include <memory>

class COneRadiateBlackBack : public COneRadiateMethod {
public:
    int init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;

    // The engine's option as filled from the request at init, for tests.
    const CDetectSlantAndSize_SideEdge::tagOPTION& option() const { return m_option; }

private:
    std::unique_ptr<CDetectSlantAndSize_SideEdge> m_engine;
    CDetectSlantAndSize_SideEdge::tagOPTION m_option{};
};
