/*
 * Finds the slant and size of a sheet scanned on both sides by driving one engine with matching
 * front and back bands. init creates the engine, sets the trim widths in the state and builds the
 * option, so it must succeed before the other methods, which dereference the engine unchecked.
 * Lines then arrive either through band, with result called separately, or through page, which
 * feeds both sides at once and fetches the result itself. The free functions take the engine as a
 * parameter, so another two-sided method can share them.
 */
#include "geometry/KdiIp/OneRadiateDuplex.h"

#include "frame/RastoLog.h"
#include "geometry/KdiIp/Img2_errors.h"

#include <algorithm>
#include <new>

namespace {

// Engine codes of the Win32 facility carry a plain error in their low word.
constexpr uint32_t kWin32Facility = 7;

// Turns an engine result into the detector's plain codes. Zero and positive values pass through; a
// negative one keeps its low word only when its facility is Win32. For example 0x80070057 has
// facility 7 and gives 0x57, that is 87, while 0x80004005 has facility 0 and gives
// kDetectNotEnoughMemory.
int engineCode(int32_t r) {
    if (r >= 0)
        return r;
    // The shift is done on an unsigned copy so that no sign bits are drawn in; the 0x1FFF mask
    // then drops the severity bit.
    const uint32_t u = uint32_t(r);
    return ((u >> 16) & 0x1FFF) == kWin32Facility ? int(u & 0xFFFF) : kDetectNotEnoughMemory;
}

} // namespace

CDetectSizeWithDuplex2::tagOPTION DuplexEngineOption(const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request,
                                                     const int32_t stepThreshold[2],
                                                     const int32_t darkLevel[2]) {
    // The setting record is optional, but the scanner record is dereferenced unchecked and must be
    // present.
    const auto* setting = request.pSettingInfo;
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = CDetectSizeWithDuplex2::kOptionSize;
    o.sideOffset = request.pScannerInfo->duplex_offset;
    for (int k = 0; k < 2; ++k) {
        // Each word is chosen on its own, and zero counts as a given value: {0, -1} keeps 0 for
        // the first and takes the default for the second.
        o.stepThreshold[k] = stepThreshold != nullptr && stepThreshold[k] >= 0
                                 ? stepThreshold[k]
                                 : CDetectSizeWithDuplex2::kDefaultStepThreshold;
        o.darkLevel[k] = darkLevel != nullptr && darkLevel[k] >= 0
                             ? darkLevel[k]
                             : CDetectSizeWithDuplex2::kDefaultDarkLevel;
    }
    // cbsize tells how much of the record the caller filled in. Fields past the minimum are read
    // only when the size covers them; otherwise the zeros from the initialization stand.
    if (setting != nullptr && setting->cbsize >= kSettingWithBaseBack) {
        o.slantFromBottom[0] = setting->bIsBaseBack[0];
        o.slantFromBottom[1] = setting->bIsBaseBack[1];
    }
    // A process flag of 0x5 sets both reverseFirst and the skipping of the length checks.
    if (setting != nullptr && setting->cbsize >= kSettingWithProcessFlag) {
        o.reverseFirst = (setting->dwProcessFlag & kProcessReverseFirst) ? 1 : 0;
        if (setting->dwProcessFlag & kProcessNoLengthCheck)
            o.flags |= CDetectSizeWithDuplex2::kSkipLengthChecks;
    }
    return o;
}

int DuplexTrimWidths(tagONERADIATESTATE& state, const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    const bool front = request.pScanInfo->shadowID == 1;
    // Both sides start from the front image's description, so their default widths are equal until
    // the doubling below.
    state.reviseFront = DefaultTrimWidths(state.infoFront);
    state.reviseBack = DefaultTrimWidths(state.infoFront);
    // The shadow edges are trimmed twice as deep.
    (front ? state.reviseFront.top : state.reviseFront.bottom) *= 2;
    (front ? state.reviseBack.bottom : state.reviseBack.top) *= 2;
    const auto* setting = request.pSettingInfo;
    if (setting == nullptr)
        return 0;
    // By now the state already holds the default widths, so a refused record leaves those behind
    // along with the error.
    if (setting->cbsize < kSettingMinSize)
        return kImg2BadArgument;
    // Applied after the doubling, so a width the caller supplies is used as given and not doubled.
    OverrideTrimWidths(state.reviseFront, setting->revise_margin_front);
    OverrideTrimWidths(state.reviseBack, setting->revise_margin_back);
    return 0;
}

int DuplexResult(CDetectSizeWithDuplex2& engine, tagONERADIATESTATE& state,
                 tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    auto& scan = *request.pScanInfo;
    // One option serves both queries: the paper size and margins are shared, and the lambda, which
    // captures it by reference, changes only frontSide before each call.
    CDetectSizeWithDuplex2::tagOPTION option{};
    option.size = CDetectSizeWithDuplex2::kOptionSize;
    option.reserved = scan.paperSize.cx;
    option.paperLength = scan.paperSize.cy;
    option.lengthMargin = scan.bottomMargin;
    option.topMargin = scan.topMargin;
    option.leftMargin = scan.leftMargin;
    option.rightMargin = scan.rightMargin;
    const auto side = [&](bool front, const tagTRIMWIDTHS& trim, const CImg::tagIMGSET& geometry,
                          const tagSIDERESULTS& out) {
        CDetectSizeWithDuplex2::tagDETECTSIZEINFO info{};
        info.size = CDetectSizeWithDuplex2::kInfoSize;
        option.frontSide = front ? 1 : 0;
        // Only negative codes count as failure here; a positive answer still has its corners
        // written out, and the lambda returns 0 for it.
        const int32_t r = engine.result(info, option);
        if (r < 0)
            return engineCode(r);
        tagENGINERESULT result{};
        std::copy(info.corner, info.corner + 4, result.corner);
        result.slant = info.slant;
        result.rect = info.rect;
        WriteSideResults(result, trim, request.dwFlags, geometry.xdpi, geometry.ydpi, true, out);
        return 0;
    };
    // The front goes first. If the back then fails, the front's fields in the request have already
    // been written, so callers must go by the return code.
    int r = side(true, state.reviseFront, engine.firstGeometry(),
                 {&request.rectXY, &request.rectSize, &request.leftTop, &request.rightTop,
                  &request.leftBottom, &request.rightBottom, &request.slantVector});
    if (r != 0)
        return r;
    r = side(false, state.reviseBack, engine.secondGeometry(),
             {&scan.rectXYBack, &scan.rectSizeBack, &scan.leftTopBack, &scan.rightTopBack,
              &scan.leftBottomBack, &scan.rightBottomBack, &scan.slantVectorBack});
    if (r != 0)
        return r;
    Kdi::KdiLogger::writeLog("TrimFourPoint process end");
    return 0;
}

int COneRadiateDuplex::init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    m_engine.reset(new (std::nothrow) CDetectSizeWithDuplex2);
    if (!m_engine)
        return kDetectNotEnoughMemory;
    // The widths come before the engine setup because this step also checks the setting record's
    // minimum size; the threshold pointers taken below rely on that check.
    if (const int r = DuplexTrimWidths(state, request); r != 0)
        return r;
    const auto* setting = request.pSettingInfo;
    m_option = DuplexEngineOption(request, setting != nullptr ? setting->duplex_edge_th : nullptr,
                                  setting != nullptr ? setting->duplex_br_th : nullptr);
    // Only the front page is described at this point, so the engine gets two copies of its
    // geometry, one for each side.
    CImg::tagIMGSET page = ImgSetOf(&state.infoFront);
    CImg::tagIMGSET same = page;
    return m_engine->Initialize(page, same, m_option, request.pScanInfo->shadowID == 1);
}

int COneRadiateDuplex::band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE&,
                            tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    return DuplexBand(*m_engine, phase, band, request.pScanInfo->pImg);
}

// The back band is checked first in every phase, before the engine sees either side, so a refusal
// leaves the engine's progress unchanged.
int DuplexBand(CDetectSizeWithDuplex2& engine, int32_t phase, tagKDIIMAGEINFO* frontBand,
               tagKDIIMAGEINFO* backBand) {
    if (!BandReadable(backBand))
        return kDetectInvalidParameter;
    if (phase == kPhaseFirstBand) {
        // The search direction is read back from the engine because this function receives no
        // option of its own.
        CDetectSizeWithDuplex2::tagOPTION current{};
        engine.get_current_option(current);
        // Lines searched bottom up need the whole page at once.
        if (current.reverseFirst)
            return kDetectInvalidParameter;
    }
    CImg::tagIMGSET front = ImgSetOf(frontBand), back = ImgSetOf(backBand);
    switch (phase) {
    case kPhaseFirstBand:
        return engine.first(front, back);
    case kPhaseMiddleBand:
        return engine.mid(front, back);
    // Any phase other than first or middle closes the run.
    default:
        return engine.last(front, back);
    }
}

int COneRadiateDuplex::page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
                            tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    tagKDIIMAGEINFO* backInfo = request.pScanInfo->pImg;
    if (!BandReadable(backInfo))
        return kDetectInvalidParameter;
    // The whole page goes in as a first band without the bottom-up check made for bands, since
    // here all the lines are present at once.
    CImg::tagIMGSET front = ImgSetOf(page), back = ImgSetOf(backInfo);
    int r = m_engine->first(front, back);
    CImg::tagIMGSET none{}, noneBack{};
    // The empty sets add no lines; this call only ends the run. Any nonzero code from first skips
    // it, and the result as well.
    if (r == 0)
        r = m_engine->last(none, noneBack);
    if (r == 0)
        r = result(state, request);
    return r;
}

int COneRadiateDuplex::result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    return DuplexResult(*m_engine, state, request);
}
