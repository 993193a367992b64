// The two-sided method of the kind-13 detector: one engine on the front band
// and the back band of the same lines (the back band is described by the
// scan record), one result for each side.
#pragma once

#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/Img2_detectsizeduplex2.h"

#include <memory>

class COneRadiateDuplex : public COneRadiateMethod {
public:
    int init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;

    // The engine's option as filled from the request at init, for tests.
    const CDetectSizeWithDuplex2::tagOPTION& option() const { return m_option; }
    CDetectSizeWithDuplex2* engine() const { return m_engine.get(); }

private:
    std::unique_ptr<CDetectSizeWithDuplex2> m_engine;
    CDetectSizeWithDuplex2::tagOPTION m_option{};
};

// Process bits of the setting record the two-sided methods read.
inline constexpr uint32_t kProcessReverseFirst = 0x1;
inline constexpr uint32_t kProcessNoLengthCheck = 0x4;

// The engine's option for a two-sided page, as the duplex and the
// carrier-sheet methods fill it from the request (edge thresholds and dark
// levels given by the caller; negative words take the defaults).
CDetectSizeWithDuplex2::tagOPTION DuplexEngineOption(const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request,
                                                     const int32_t stepThreshold[2],
                                                     const int32_t darkLevel[2]);
// Trim widths of both sides: 1 mm, the shadow side doubled (front top and
// back bottom for shadowID 1, else front bottom and back top), then the
// setting record's widths. 0x80000003 for a setting record below 64 bytes.
int DuplexTrimWidths(tagONERADIATESTATE& state, const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request);
// One band of both sides into the engine, by phase; refuses a back band it
// cannot read and a first band when the engine searches bottom up.
int DuplexBand(CDetectSizeWithDuplex2& engine, int32_t phase, tagKDIIMAGEINFO* frontBand,
               tagKDIIMAGEINFO* backBand);
// The engine's two results into the request (front) and the scan record (back).
int DuplexResult(CDetectSizeWithDuplex2& engine, tagONERADIATESTATE& state,
                 tagDETECTSLANTSIZEEX_ONERADIATE_EX& request);
