/*
 * Renders sheets lying on a scanner belt, runs the page detection on them and measures how far the
 * corners it finds are from the true ones. A setup becomes a scene holding the pixels and the
 * corners computed from the same sheet and scan geometry. Kind13 then feeds that scene to the
 * detection entry in phases, through one request that lives across the calls, and the results are
 * left in its request and scan records. The measuring functions compare those records with the
 * scene, in millimetres. For two-sided pages both sides share one scan geometry, and the sensor
 * offset decides which side's true corners are shifted before comparing.
 */
#include "GeometryScenes.h"

#include "frame/Img.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"

#include <algorithm>
#include <cmath>

namespace geotest {
namespace {

// At 200 dpi this is about 2.4 lines, so the shadow cannot slip between two lines.
constexpr double kDuplexShadowCoreMm = 0.3;

} // namespace

// The last band is cut to what is left: with 250 lines, band(200, 100) holds 50. first must not
// lie beyond the page, since the clamp needs an upper bound of at least 0. The record points into
// pixels and owns nothing.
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
    // Filled by position, so the values must follow the record's field order. The line length and
    // image size stay 0 because there are no pixels to describe.
    return tagKDIIMAGEINFO{Kdi::kImageInfoSize, nullptr, 0,         0,        scan.width, scan.lines, 0, 0, 8,
                           scan.components,     0,       scan.xdpi, scan.ydpi};
}

Scene makeScene(const SceneSetup& setup) {
    Scene s;
    s.sheet.widthMm = setup.widthMm;
    s.sheet.lengthMm = setup.lengthMm;
    s.sheet.skewDegrees = setup.skewDegrees;
    s.sheet.content = setup.content;
    s.sheet.seed = setup.contentSeed;
    s.scan = qxsim::scanAround(s.sheet, setup.leftMm, setup.topMm, setup.rightMm, setup.bottomMm, setup.xdpi,
                               setup.ydpi, setup.components);
    // Rounds up before the corners and pixels are computed, so that both belong to the enlarged
    // scan. With align 8, a width of 843 becomes 850 / 8 * 8 = 848.
    if (setup.align > 1) {
        s.scan.width = (s.scan.width + setup.align - 1) / setup.align * setup.align;
        s.scan.lines = (s.scan.lines + setup.align - 1) / setup.align * setup.align;
    }
    s.truth = qxsim::sheetCorners(s.sheet, s.scan);
    s.pixels = qxsim::renderOnBelt(s.sheet, setup.look, s.scan);
    return s;
}

DuplexScene makeDuplexScene(const SceneSetup& setup, int offsetLines, bool shadowAtBack) {
    DuplexScene d;
    SceneSetup front = setup;
    // A shadow line of a few tenths of a millimetre, as the scanner's lamps
    // throw it; the thinnest one of the one-sided scenes falls between two
    // lines at some columns and leaves gaps in a traced edge.
    front.look.leadShadowCoreMm = std::max(front.look.leadShadowCoreMm, kDuplexShadowCoreMm);
    // front keeps the look before any exchange, because the back's look is derived from it further
    // down.
    SceneSetup drawn = front;
    if (shadowAtBack)
        drawn.look = qxsim::backLook(front.look);
    d.front = makeScene(drawn);
    d.offsetLines = offsetLines;
    // With the same scan on both sides, one line number and band size address the front and the
    // back alike.
    d.back.scan = d.front.scan;
    d.back.sheet = qxsim::backOf(d.front.sheet, d.front.scan, offsetLines, qxsim::SheetContent::Text);
    d.back.truth = qxsim::sheetCorners(d.back.sheet, d.back.scan);
    const qxsim::BeltLook backLook = shadowAtBack ? front.look : qxsim::backLook(front.look);
    d.back.pixels = qxsim::renderOnBelt(d.back.sheet, backLook, d.back.scan);
    return d;
}

DuplexScene makeDuplexScene(double skew, int xdpi, int ydpi, int offsetLines, bool shadowAtBack) {
    SceneSetup setup;
    setup.skewDegrees = skew;
    setup.xdpi = xdpi;
    setup.ydpi = ydpi;
    setup.topMm = 14;
    setup.bottomMm = 14;
    return makeDuplexScene(setup, offsetLines, shadowAtBack);
}

DuplexScene makeDuplexScene(const SceneSetup& setup) {
    return makeDuplexScene(setup, qxsim::sensorOffsetLines(setup.ydpi));
}

Kind13::Kind13(int32_t shadowID) {
    scanner.cbsize = kOneRadiateExScannerInfoSize;
    // The records start zeroed by their member initialisers, so only fields that differ from zero
    // are set in this constructor.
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
    // The request points at this object's own records. A copy would still point at the original's,
    // which is why copying is deleted.
    request.pScannerInfo = &scanner;
    request.pScanInfo = &scan;
    request.pSettingInfo = &setting;
}

int Kind13::call(int32_t phase, tagKDIIMAGEINFO* image) {
    request.dwPhase = phase;
    return DetectSlantAndSizeEx(image, &request);
}

// bandLines must be positive, or the loop would not advance. An error stops the bands and skips
// the result phase.
int Kind13::detect(Scene& scene, int bandLines) {
    tagKDIIMAGEINFO init = scene.shape();
    int r = call(kPhaseInit, &init);
    for (int y = 0; r == 0 && y < scene.scan.lines; y += bandLines) {
        tagKDIIMAGEINFO b = scene.band(y, bandLines);
        const bool last = y + bandLines >= scene.scan.lines;
        // The first band takes precedence over the last. A page of 1000 lines in bands of 400 goes
        // out as first, middle and last.
        r = call(y == 0 ? kPhaseFirstBand : last ? kPhaseLastBand : kPhaseMiddleBand, &b);
        // A page that fits into one band has been sent as the first band only, so an empty last
        // band follows to close the sequence.
        if (r == 0 && y == 0 && last) {
            tagKDIIMAGEINFO none{};
            r = call(kPhaseLastBand, &none);
        }
    }
    if (r == 0)
        r = call(kPhaseResult, nullptr);
    // Released after a failure as well. Its own code is dropped so that r keeps the first error.
    call(kPhaseRelease, nullptr);
    return r;
}

int Kind13::detect(DuplexScene& scene, int bandLines) {
    scan.DuplexScan = 1;
    scanner.duplex_offset = scene.offsetLines;
    tagKDIIMAGEINFO init = scene.front.shape();
    tagKDIIMAGEINFO backInit = scene.back.shape();
    scan.pImg = &backInit;
    int r = call(kPhaseInit, &init);
    const int lines = scene.front.scan.lines;
    tagKDIIMAGEINFO back{};
    // From here on the scan record refers to this one variable. Each round only assigns new
    // contents to it, always before the call that reads it.
    scan.pImg = &back;
    // The whole page goes through a single phase, with no separate result phase after it.
    if (bandLines <= 0) {
        tagKDIIMAGEINFO page = scene.front.page();
        back = scene.back.page();
        if (r == 0)
            r = call(kPhaseWholePage, &page);
        call(kPhaseRelease, nullptr);
        return r;
    }
    for (int y = 0; r == 0 && y < lines; y += bandLines) {
        tagKDIIMAGEINFO b = scene.front.band(y, bandLines);
        back = scene.back.band(y, bandLines);
        const bool last = y + bandLines >= lines;
        r = call(y == 0 ? kPhaseFirstBand : last ? kPhaseLastBand : kPhaseMiddleBand, &b);
        if (r == 0 && y == 0 && last) {
            tagKDIIMAGEINFO none{};
            // The back has to be emptied too, or its only band would be handed over a second time.
            back = none;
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
    // The larger component is the base and the order carries the sign: (100, 5) gives about 2.86
    // degrees and (5, 100) about -2.86.
    return s.x >= s.y ? std::atan2(s.y, s.x) * kDegrees : -std::atan2(s.x, s.y) * kDegrees;
}

double pixelDegrees(double degrees, int xdpi, int ydpi) {
    constexpr double kRadians = 3.14159265358979323846 / 180;
    // The tangent scales with the ratio of the resolutions: 2 degrees at 300 x 150 dpi shows as
    // about 1 degree.
    return std::atan(std::tan(degrees * kRadians) * ydpi / xdpi) / kRadians;
}

double worstCornerMm(const Scene& scene, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                     const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom, double lineShift) {
    const auto off = [&](const Kdi::tagPOINT& p, const qxsim::ScenePoint& t) {
        // Each axis is converted with its own resolution before the distance is taken. At 200 dpi,
        // 3 pixels and 4 lines off make 5 * 25.4 / 200 = 0.635 mm.
        return std::hypot((p.x - t.x) * 25.4 / scene.scan.xdpi,
                          (p.y - (t.y - lineShift)) * 25.4 / scene.scan.ydpi);
    };
    return std::max({off(leftTop, scene.truth.leftTop), off(rightTop, scene.truth.rightTop),
                     off(leftBottom, scene.truth.leftBottom), off(rightBottom, scene.truth.rightBottom)});
}

double cutIntoSheetMm(const Scene& scene, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                      const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom) {
    // The order around the sheet matters: with lines counted downwards, it makes the inner side of
    // every edge positive.
    const qxsim::ScenePoint ring[4] = {scene.truth.leftTop, scene.truth.rightTop, scene.truth.rightBottom,
                                       scene.truth.leftBottom};
    double deepest = -1e9;
    for (const Kdi::tagPOINT& p : {leftTop, rightTop, leftBottom, rightBottom}) {
        double inside = 1e9;
        for (int e = 0; e < 4; ++e) {
            const qxsim::ScenePoint a = ring[e], b = ring[(e + 1) % 4];
            // Cross product over edge length is the signed distance to that edge. For the edge (0,
            // 0) to (10, 0), the point (5, 3) gives 30 / 10 = 3. The smallest of the four is the
            // depth, and it is negative once the point is outside any edge.
            inside = std::min(inside, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) /
                                          std::hypot(b.x - a.x, b.y - a.y));
        }
        deepest = std::max(deepest, scene.mm(inside));
    }
    return deepest;
}

double worstFrontCornerMm(const DuplexScene& scene, const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    // With an offset of -20 the front's true corners move up by 20 lines and the back's stay. With
    // +20 it is the other way round.
    const double shift = scene.offsetLines < 0 ? -scene.offsetLines : 0;
    return worstCornerMm(scene.front, request.leftTop, request.rightTop, request.leftBottom,
                         request.rightBottom, shift);
}

double worstBackCornerMm(const DuplexScene& scene, const tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO& scan) {
    const double shift = scene.offsetLines > 0 ? scene.offsetLines : 0;
    return worstCornerMm(scene.back, scan.leftTopBack, scan.rightTopBack, scan.leftBottomBack,
                         scan.rightBottomBack, shift);
}

} // namespace geotest
