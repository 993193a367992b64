/*
 * Finds the sheet with a side-edge engine and writes its trimmed corners into the caller's
 * request. init creates the engine and has to come first, since the other methods use it
 * unchecked. The pixels then arrive through band calls followed by result, or through page, which
 * does both. Trim widths chosen at init wait in the shared state until result applies them.
 */
#include "geometry/KdiIp/OneRadiateBlackBack.h"

#include "geometry/KdiIp/Img2_errors.h"

#include <algorithm>
#include <cstddef>

namespace {

// The option record's size as the detector hands it over; the engine keeps 64 bytes.
constexpr uint32_t kDetectorOptionSize = 76;
// Stays in force when the request has no settings or a level below 1.
constexpr int32_t kDefaultBrightLevel = 50;
constexpr int32_t kDefaultMinRunMicro = 2000;
constexpr int32_t kBorderMicro = 1500;
// The record reaches the tuning word from this size on.
constexpr uint32_t kSettingWithTuning =
    offsetof(tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO, dwReserved1) + sizeof(int32_t);

} // namespace

int COneRadiateBlackBack::init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    m_engine = std::make_unique<CDetectSlantAndSize_SideEdge>();
    state.blackBack = true;
    state.duplex = false;
    // Defaults go in first, so they hold when there are no settings; otherwise OverrideTrimWidths
    // works on top of them.
    state.reviseFront = DefaultTrimWidths(state.infoFront);
    const auto* setting = request.pSettingInfo;
    if (setting != nullptr) {
        // The length the caller states is checked before other members of the settings are read.
        if (setting->cbsize < kSettingMinSize)
            return kImg2BadArgument;
        OverrideTrimWidths(state.reviseFront, setting->revise_margin_front);
    }
    m_option = {};
    m_option.size = kDetectorOptionSize;
    m_option.brightLevel = kDefaultBrightLevel;
    if (setting != nullptr && setting->simplex_edge_th[0] >= 1)
        m_option.brightLevel = setting->simplex_edge_th[0];
    // Zero is accepted as a setting for this word, and only a negative value keeps the default,
    // unlike the level above, where zero keeps it.
    m_option.minRun = kDefaultMinRunMicro;
    // The tuning word is only there in records that long.
    if (setting != nullptr && setting->cbsize >= kSettingWithTuning && setting->dwReserved1 >= 0)
        m_option.minRun = setting->dwReserved1;
    m_option.border = kBorderMicro;
    return m_engine->Initialize(&state.infoFront, &m_option);
}

int COneRadiateBlackBack::band(int32_t, tagKDIIMAGEINFO* band, tagONERADIATESTATE&,
                               tagDETECTSLANTSIZEEX_ONERADIATE_EX&) {
    // A last phase without pixels only closes the page.
    if (band == nullptr || (band->pImg == nullptr && band->lHeight == 0))
        return 0;
    return m_engine->Image(band);
}

int COneRadiateBlackBack::page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
                               tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    // If the engine refuses the pixels, its code is returned and the request's results stay
    // untouched.
    if (const int r = m_engine->Image(page); r != 0)
        return r;
    return result(state, request);
}

int COneRadiateBlackBack::result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    CDetectSlantAndSize_SideEdge::tagOPTION calc{};
    calc.size = CDetectSlantAndSize_SideEdge::kKeptOptionSize;
    // The code is kept rather than acted on: the engine's results are still fetched and written,
    // and the caller gets the code at the end.
    const int32_t r = m_engine->Calc(&calc);
    tagENGINERESULT engine{};
    m_engine->GetResult(&engine.rect, &engine.slant, engine.corner);
    const int32_t xdpi = state.infoFront.lXResolution, ydpi = state.infoFront.lYResolution;
    // Holds addresses inside the request, so WriteSideResults fills the caller's record directly.
    const tagSIDERESULTS out{&request.rectXY,     &request.rectSize,   &request.leftTop,
                             &request.rightTop,   &request.leftBottom, &request.rightBottom,
                             &request.slantVector};
    if (request.dwFlags & kWantRectangle) {
        // The black-background rectangle is reported as found, untrimmed.
        request.rectXY = {engine.rect.left, engine.rect.upper};
        // Plain differences: left 100 and right 1300 give a width of 1200.
        request.rectSize = {engine.rect.right - engine.rect.left, engine.rect.lower - engine.rect.upper};
    }
    // The rectangle flag is masked out so that the untrimmed rectangle stored above is not
    // requested again here.
    WriteSideResults(engine, state.reviseFront, request.dwFlags & ~kWantRectangle, xdpi, ydpi, true, out);
    return r;
}
