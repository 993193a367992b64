// One side's document found through the detection entry (kind 13) in bands
// of 128 lines, with the records as the four-point stages fill them: no
// trimming, the detector's own thresholds. Shared by the report programs and
// the speed benchmark.
#pragma once

#include "frame/Img.h"
#include "frame/KdiImageInfo.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"

#include <algorithm>
#include <cstdint>

namespace bench_detect {

// 8-bit gray lines of width bytes. The request comes back with its results
// (its record pointers no longer point anywhere); result gets the first
// phase's code that was not 0.
inline tagDETECTSLANTSIZEEX_ONERADIATE_EX oneSide(const uint8_t* pixels, int width, int lines, int xdpi,
                                                  int ydpi, bool blackBackground, int& result) {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO scanner{};
    scanner.cbsize = kOneRadiateExScannerInfoSize;
    scanner.sensorPos[0] = scanner.sensorPos[1] = {-1, -1};
    scanner.bIsBackBlack = blackBackground ? 1 : 0;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO scanInfo{};
    scanInfo.cbsize = kOneRadiateExScanInfoSize;
    scanInfo.shadowID = 1;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO setting{};
    setting.cbsize = kOneRadiateExSettingInfoSize;
    setting.distance = -1;
    for (int32_t* th : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th})
        th[0] = th[1] = -1;
    setting.dwReserved1 = -1;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX request{};
    request.cbsize = kOneRadiateExRequestSize;
    request.pSettingInfo = &setting;
    request.dwKind = kDetectKindOneRadiateEx;
    request.dwFlags = kWantRectangle | kWantCorners | kWantSlant;
    request.pScannerInfo = &scanner;
    request.pScanInfo = &scanInfo;
    tagKDIIMAGEINFO shape{Kdi::kImageInfoSize, nullptr, 0, 0, width, lines, 0, 0, 8, 1, 0, xdpi, ydpi};
    const auto call = [&](int32_t phase, tagKDIIMAGEINFO* image) {
        request.dwPhase = phase;
        return DetectSlantAndSizeEx(image, &request);
    };
    result = call(kPhaseInit, &shape);
    constexpr int kBandLines = 128;
    for (int y = 0; result == 0 && y < lines; y += kBandLines) {
        tagKDIIMAGEINFO band = shape;
        band.lHeight = std::min(kBandLines, lines - y);
        band.lSync = width;
        band.pImg = const_cast<uint8_t*>(pixels) + size_t(y) * size_t(width);
        band.tImageSize = uint32_t(band.lHeight) * uint32_t(width);
        result = call(y == 0 ? kPhaseFirstBand : kPhaseMiddleBand, &band);
    }
    tagKDIIMAGEINFO none{};
    if (result == 0)
        result = call(kPhaseLastBand, &none);
    if (result == 0)
        result = call(kPhaseResult, nullptr);
    call(kPhaseRelease, nullptr);
    request.pSettingInfo = nullptr;
    request.pScannerInfo = nullptr;
    request.pScanInfo = nullptr;
    return request;
}

} // namespace bench_detect
