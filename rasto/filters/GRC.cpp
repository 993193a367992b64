#include "filters/GRC.h"

#include "filters/GammaBuilderImp.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto {

using QXT72::GammaBuilderImp;

CGRC::CGRC() : m_info{} {
    m_info.ulSize = kGRCInfoSize;
}

void CGRC::setMode(ColorMode mode, bool photo, bool errorDiffusion) {
    m_mode = mode;
    m_bPhoto = (mode == kColorModeGray || mode == kColorModeColor) && photo;
    m_bErrorDiffusion = mode == kColorModeBinary && errorDiffusion;
}

int32_t CGRC::contrastLevel(uint8_t contrast) {
    return std::min(7, std::max(1, contrast * 7 / 255 + 1));
}

void CGRC::setGRCTable(tagGRCINFO& info) const {
    if (info.ucBrightness == 0 || info.ucContrast == 0)
        return;
    const int32_t level = contrastLevel(info.ucContrast);
    const int32_t brightness = info.ucBrightness;
    // Photo output uses the same builders as text output on this model.
    switch (m_mode) {
    case kColorModeColor:
        GammaBuilderImp::buildColorGamma(info.ucRedTable, 256, brightness, level);
        std::memcpy(info.ucGreenTable, info.ucRedTable, 256);
        std::memcpy(info.ucBlueTable, info.ucRedTable, 256);
        break;
    case kColorModeGray:
        GammaBuilderImp::buildGrayGamma(info.ucGrayTable, 256, brightness, level);
        break;
    case kColorModeBinary:
        if (m_bErrorDiffusion)
            GammaBuilderImp::buildErrorDiffusionGamma(info.ucGrayTable, 256, brightness, level);
        else
            GammaBuilderImp::buildBinGamma(info.ucGrayTable, 256, brightness, level);
        break;
    }
}

int CGRC::setInfo(CImg&, void* info) {
    auto* record = static_cast<tagGRCINFO*>(info);
    if (record == nullptr || record->ulSize != kGRCInfoSize)
        return kIPBadParameter;
    setGRCTable(*record);
    m_info = *record;
    return kIPDone;
}

int CGRC::GRC(CImg& image) const {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.lBps != 8)
        return kIPBadParameter;
    if ((info.lSpp != 1 && info.lSpp != 3) || (info.lSpp == 3 && info.ulRGBOrder != 0))
        return kIPNotSupported;
    if (hasNoPixels(info))
        return kIPDone;
    if (info.lXpos < 0 || !rowsFit(info, (int64_t(info.lXpos) + info.lWidth) * info.lSpp))
        return kIPBadParameter;

    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* p = info.pImg + int64_t(y) * info.lSync + int64_t(info.lXpos) * info.lSpp;
        if (info.lSpp == 1) {
            for (int32_t x = 0; x < info.lWidth; ++x)
                p[x] = m_info.ucGrayTable[p[x]];
            continue;
        }
        for (int32_t x = 0; x < info.lWidth; ++x, p += 3) {
            p[0] = m_info.ucRedTable[p[0]];
            p[1] = m_info.ucGreenTable[p[1]];
            p[2] = m_info.ucBlueTable[p[2]];
        }
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
