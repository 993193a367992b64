/*
 * Finds the slant and size of a sheet from one scanned side, using a single engine. init prepares
 * the engine, the option and the trim widths, and must succeed before the other methods, which use
 * the engine unchecked. Bands are then passed on by phase with result called separately, or page
 * runs the whole sequence in one call. Whether shadowID is 1 decides the default thresholds and
 * which edge is trimmed deeper.
 */
#include "geometry/KdiIp/OneRadiateSimplex.h"

#include "geometry/KdiIp/Img2_errors.h"

#include <algorithm>
#include <new>

namespace {

// Edge thresholds of the front side (shadow at the top) and of the back side.
constexpr int32_t kFrontLevelDiff1 = 50, kFrontLevelDiff2 = 10;
constexpr int32_t kBackLevelDiff1 = 10, kBackLevelDiff2 = 50;

} // namespace

int COneRadiateSimplex::init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    m_engine.reset(new (std::nothrow) CDetectSize3);
    if (!m_engine)
        return kDetectNotEnoughMemory;
    const auto& scanner = *request.pScannerInfo;
    const auto& scan = *request.pScanInfo;
    const auto* setting = request.pSettingInfo;
    const bool front = scan.shadowID == 1;

    state.reviseFront = DefaultTrimWidths(state.infoFront);
    // The shadow edge is trimmed twice as deep.
    (front ? state.reviseFront.top : state.reviseFront.bottom) *= 2;
    // The size check comes before any other field of the record is read, and a refusal leaves
    // m_option as it was. Supplied widths are applied after the doubling, so they are not doubled
    // themselves.
    if (setting != nullptr) {
        if (setting->cbsize < kSettingMinSize)
            return kImg2BadArgument;
        OverrideTrimWidths(state.reviseFront, setting->revise_margin_front);
    }

    CDetectSize3::tagOPTION& o = m_option;
    // Clearing first keeps values of an earlier init from surviving in fields not set below.
    o = {};
    o.size = CDetectSize3::kOptionSize;
    o.sensorPos[0] = scanner.sensorPos[0];
    o.sensorPos[1] = scanner.sensorPos[1];
    const int32_t* edge = setting != nullptr ? setting->simplex_edge_th : nullptr;
    // Each threshold falls back separately. With edge {20, -1} the first is 20 on either side, and
    // the second is 10 for shadowID 1 and 50 otherwise.
    o.levelDiff1 = edge != nullptr && edge[0] >= 0 ? edge[0] : front ? kFrontLevelDiff1 : kBackLevelDiff1;
    o.levelDiff2 = edge != nullptr && edge[1] >= 0 ? edge[1] : front ? kFrontLevelDiff2 : kBackLevelDiff2;
    // A missing record and any negative distance both reach the engine as -1, while zero is passed
    // on as given.
    o.windowLines = setting != nullptr && setting->distance >= 0 ? setting->distance : -1;
    o.shadowRunMax = -1;
    o.darkLevel = -1;
    o.cornerMargin = 0;
    o.shadowAtTop = front ? 1 : 0;
    // bIsBaseBack lies beyond the minimum record, so a shorter one gives 0.
    o.slantFromBottom =
        setting != nullptr && setting->cbsize >= kSettingWithBaseBack ? setting->bIsBaseBack[0] : 0;
    CImg::tagIMGSET page = ImgSetOf(&state.infoFront);
    return m_engine->Initialize(page, o);
}

int COneRadiateSimplex::band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE&,
                             tagDETECTSLANTSIZEEX_ONERADIATE_EX&) {
    CImg::tagIMGSET set = ImgSetOf(band);
    switch (phase) {
    case kPhaseFirstBand:
        return m_engine->first(set);
    case kPhaseMiddleBand:
        return m_engine->mid(set);
    // Any phase other than first or middle ends the run.
    default:
        return m_engine->last(set);
    }
}

int COneRadiateSimplex::page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
                             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    CImg::tagIMGSET set = ImgSetOf(page);
    // The page is one first band, closed by a last call with an empty set. Each step runs only if
    // the one before returned exactly 0.
    int32_t r = m_engine->first(set);
    CImg::tagIMGSET none{};
    if (r == 0)
        r = m_engine->last(none);
    if (r == 0)
        r = result(state, request);
    return r;
}

int COneRadiateSimplex::result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    const auto& scan = *request.pScanInfo;
    // Zeroed at the start, so whatever the engine leaves unset on failure goes into the conversion
    // below as zeros, not as stray memory.
    CDetectSize3::tagDETECTSIZEINFO info{};
    info.size = CDetectSize3::kInfoSize;
    CDetectSize3::tagOPTION option{};
    option.size = CDetectSize3::kOptionSize;
    option.reserved = scan.paperSize.cx;
    option.paperLength = scan.paperSize.cy;
    option.lengthMargin = scan.bottomMargin;
    option.topMargin = scan.topMargin;
    option.leftMargin = scan.leftMargin;
    option.rightMargin = scan.rightMargin;
    const int32_t r = m_engine->result(info, option);
    // The request is filled whatever the engine answered.
    tagENGINERESULT engine{};
    std::copy(info.corner, info.corner + 4, engine.corner);
    engine.slant = info.slant;
    engine.rect = info.rect;
    const tagSIDERESULTS out{&request.rectXY,     &request.rectSize,   &request.leftTop,
                             &request.rightTop,   &request.leftBottom, &request.rightBottom,
                             &request.slantVector};
    WriteSideResults(engine, state.reviseFront, request.dwFlags, state.infoFront.lXResolution,
                     state.infoFront.lYResolution, false, out);
    // The engine's code is returned unchanged, so callers must check it before using the fields
    // just written.
    return r;
}
