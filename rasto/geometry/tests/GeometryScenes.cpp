#include "GeometryScenes.h"

#include "frame/Img.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"

#include <algorithm>
#include <cmath>

namespace geotest {

tagKDIIMAGEINFO Scene::band(int first, int count) {
    count = std::clamp(count, 0, scan.lines - first);
    tagKDIIMAGEINFO info = shape();
    info.pImg = pixels.data() + size_t(first) * size_t(sync());
    info.lHeight = count;
    info.lSync = sync();
    info.tImageSize = uint32_t(count) * uint32_t(sync());
    return info;
}

tagKDIIMAGEINFO Scene::shape() const {
    return tagKDIIMAGEINFO{Kdi::kImageInfoSize, nullptr, 0,         0,        scan.width, scan.lines, 0, 0, 8,
                           scan.components,     0,       scan.xdpi, scan.ydpi};
}

Scene makeScene(const SceneSetup& setup) {
    Scene s;
    s.sheet.widthMm = setup.widthMm;
    s.sheet.lengthMm = setup.lengthMm;
    s.sheet.skewDegrees = setup.skewDegrees;
    s.sheet.content = setup.content;
    s.scan = qxsim::scanAround(s.sheet, setup.leftMm, setup.topMm, setup.rightMm, setup.bottomMm, setup.xdpi,
                               setup.ydpi, setup.components);
    s.truth = qxsim::sheetCorners(s.sheet, s.scan);
    s.pixels = qxsim::renderOnBelt(s.sheet, setup.look, s.scan);
    return s;
}

Kind13::Kind13(int32_t shadowID) {
    scanner.cbsize = kOneRadiateExScannerInfoSize;
    scanner.sensorPos[0] = scanner.sensorPos[1] = {-1, -1};
    scan.cbsize = kOneRadiateExScanInfoSize;
    scan.shadowID = shadowID;
    setting.cbsize = kOneRadiateExSettingInfoSize;
    setting.distance = -1;
    for (int32_t* th : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th})
        th[0] = th[1] = -1;
    request.cbsize = kOneRadiateExRequestSize;
    request.dwKind = kDetectKindOneRadiateEx;
    request.dwFlags = kWantRectangle | kWantCorners | kWantSlant;
    request.pScannerInfo = &scanner;
    request.pScanInfo = &scan;
    request.pSettingInfo = &setting;
}

int Kind13::call(int32_t phase, tagKDIIMAGEINFO* image) {
    request.dwPhase = phase;
    return DetectSlantAndSizeEx(image, &request);
}

int Kind13::detect(Scene& scene, int bandLines) {
    tagKDIIMAGEINFO init = scene.shape();
    int r = call(kPhaseInit, &init);
    for (int y = 0; r == 0 && y < scene.scan.lines; y += bandLines) {
        tagKDIIMAGEINFO b = scene.band(y, bandLines);
        const bool last = y + bandLines >= scene.scan.lines;
        r = call(y == 0 ? kPhaseFirstBand : last ? kPhaseLastBand : kPhaseMiddleBand, &b);
        if (r == 0 && y == 0 && last) {
            tagKDIIMAGEINFO none{};
            r = call(kPhaseLastBand, &none);
        }
    }
    if (r == 0)
        r = call(kPhaseResult, nullptr);
    call(kPhaseRelease, nullptr);
    return r;
}

double slantDegrees(Kdi::tagPOINT s) {
    constexpr double kDegrees = 180 / 3.14159265358979323846;
    return s.x >= s.y ? std::atan2(s.y, s.x) * kDegrees : -std::atan2(s.x, s.y) * kDegrees;
}

double worstCornerMm(const Scene& scene, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                     const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom) {
    const auto off = [&](const Kdi::tagPOINT& p, const qxsim::ScenePoint& t) {
        return std::hypot((p.x - t.x) * 25.4 / scene.scan.xdpi, (p.y - t.y) * 25.4 / scene.scan.ydpi);
    };
    return std::max({off(leftTop, scene.truth.leftTop), off(rightTop, scene.truth.rightTop),
                     off(leftBottom, scene.truth.leftBottom), off(rightBottom, scene.truth.rightBottom)});
}

} // namespace geotest
