// Speed of finding the document on one side: an A4 sheet at 300 dpi on a
// light belt, handed to the kind-13 detector in bands as the four-point stage
// does, with the deep lead-edge shadow the shadow search finds and with a
// faint one that leaves the sheet to be found by its level.

#include "BeltLooks.h"
#include "BeltScene.h"
#include "frame/Img.h"
#include "frame/KdiImageInfo.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Page {
    qxsim::BeltScan scan;
    std::vector<uint8_t> pixels;
};

Page a4(bench_belt::LeadShadow shadow) {
    qxsim::SheetOnBelt sheet;
    sheet.skewDegrees = 1.5;
    sheet.seed = 5;
    Page p;
    p.scan = qxsim::scanAround(sheet, 8, 10, 8, 12, 300, 300);
    p.pixels = qxsim::renderOnBelt(sheet, bench_belt::lookFor(5, shadow), p.scan);
    return p;
}

void BM_FindOneSide(benchmark::State& state) {
    static const Page deep = a4(bench_belt::LeadShadow::Deep);
    static const Page faint = a4(bench_belt::LeadShadow::Faint);
    const Page& page = state.range(0) == 0 ? deep : faint;
    const qxsim::BeltScan& scan = page.scan;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO scanner{};
    scanner.cbsize = kOneRadiateExScannerInfoSize;
    scanner.sensorPos[0] = scanner.sensorPos[1] = {-1, -1};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO scanInfo{};
    scanInfo.cbsize = kOneRadiateExScanInfoSize;
    scanInfo.shadowID = 1;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO setting{};
    setting.cbsize = kOneRadiateExSettingInfoSize;
    setting.distance = -1;
    for (int32_t* th : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th})
        th[0] = th[1] = -1;
    setting.dwReserved1 = -1;
    tagKDIIMAGEINFO shape{Kdi::kImageInfoSize, nullptr,  0, 0, scan.width, scan.lines, 0, 0, 8, 1, 0,
                          scan.xdpi,           scan.ydpi};
    constexpr int kBandLines = 128;
    for (auto _ : state) {
        tagDETECTSLANTSIZEEX_ONERADIATE_EX request{};
        request.cbsize = kOneRadiateExRequestSize;
        request.pSettingInfo = &setting;
        request.dwKind = kDetectKindOneRadiateEx;
        request.dwFlags = kWantRectangle | kWantCorners | kWantSlant;
        request.pScannerInfo = &scanner;
        request.pScanInfo = &scanInfo;
        const auto call = [&](int32_t phase, tagKDIIMAGEINFO* image) {
            request.dwPhase = phase;
            return DetectSlantAndSizeEx(image, &request);
        };
        call(kPhaseInit, &shape);
        for (int y = 0; y < scan.lines; y += kBandLines) {
            tagKDIIMAGEINFO band = shape;
            band.lHeight = std::min(kBandLines, scan.lines - y);
            band.lSync = scan.width;
            band.pImg = const_cast<uint8_t*>(page.pixels.data()) + size_t(y) * size_t(scan.width);
            band.tImageSize = uint32_t(band.lHeight) * uint32_t(scan.width);
            call(y == 0 ? kPhaseFirstBand : kPhaseMiddleBand, &band);
        }
        tagKDIIMAGEINFO none{};
        call(kPhaseLastBand, &none);
        call(kPhaseResult, nullptr);
        call(kPhaseRelease, nullptr);
        benchmark::DoNotOptimize(request.slantVector);
    }
}
// 0 deep shadow, 1 faint shadow.
BENCHMARK(BM_FindOneSide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
