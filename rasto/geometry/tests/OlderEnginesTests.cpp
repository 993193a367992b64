// The older size engines and the older ways into them: the one-sided engine
// with its tracer (measures at a resolution, skipped uniform bands, pages
// without an edge, too long sheets, a page the tracer cannot read), the
// two-sided engine (sensor offset with swapped images, squaring of
// non-square pixels, the rectangle in input pixels), the phase entries
// DetectSlantAndSize and DetectSlantAndSize2, the paper-border fit of
// DetectSlantAndSize3 with its line functions, and kinds 8 and 11 of the
// detection entry on rendered sheets.

#include "GeometryScenes.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx_OneRadiate2.h"
#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/Img_detectsize.h"
#include "geometry/KdiIp/Img_detectsizeduplex.h"
#include "geometry/KdiIp/PaperLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using geotest::kInvalid;
using geotest::kNotSupported;

constexpr int32_t kBadRecord = static_cast<int32_t>(0x80000008u);

CDetectSize::tagOPTION simplexOption() {
    CDetectSize::tagOPTION o{};
    o.size = CDetectSize::kOptionSize;
    o.sensorPos[0] = o.sensorPos[1] = {-1, -1};
    o.levelDiff1 = o.levelDiff2 = o.cornerMargin = o.windowLines = -1;
    return o;
}

CDetectSizeWithDuplex::tagOPTION duplexOption(int32_t sideOffset) {
    CDetectSizeWithDuplex::tagOPTION o{};
    o.size = CDetectSizeWithDuplex::kOptionSize;
    o.levelDiff1 = o.levelDiff2 = o.cornerMargin = o.trimSpan = -1;
    o.sideOffset = sideOffset;
    o.stepThreshold[0] = o.stepThreshold[1] = 40;
    o.darkLevel[0] = o.darkLevel[1] = 100;
    return o;
}

CImg::tagIMGSET imgset(tagKDIIMAGEINFO info) {
    CImg::tagIMGSET set{};
    Convert_KDIIMAGEINFOtoIMGSET(&info, set);
    return set;
}

// A kind-8 or kind-11 request for all three results.
struct OlderRequest {
    tagDETECTSLANTSIZEEX_ONERADIATE_WITH_DUPLEX request{};

    OlderRequest(int32_t kind, uint32_t size) {
        request.cbsize = size;
        request.dwKind = kind;
        request.dwFlags = kWantRectangle | kWantCorners | kWantSlant;
        request.sensorPos[0] = request.sensorPos[1] = {-1, -1};
    }
    ~OlderRequest() { ReleaseSlantSizeExHandle(&request); }

    int call(int32_t phase, tagKDIIMAGEINFO* image, tagKDIIMAGEINFO* back = nullptr) {
        request.dwPhase = phase;
        request.pBackImg = back;
        return DetectSlantAndSizeEx(image, &request);
    }
    // Init, the page in bands, the result; the first failing phase's code.
    int detect(geotest::Scene& front, geotest::Scene* back, int bandLines) {
        tagKDIIMAGEINFO shape = front.page();
        if (int r = call(kPhaseInit, &shape))
            return r;
        const int lines = front.scan.lines;
        for (int y = 0; y < lines; y += bandLines) {
            const int n = std::min(bandLines, lines - y);
            tagKDIIMAGEINFO f = front.band(y, n);
            tagKDIIMAGEINFO b = back ? back->band(y, n) : tagKDIIMAGEINFO{};
            const int32_t phase = y == 0           ? kPhaseFirstBand
                                  : y + n >= lines ? kPhaseLastBand
                                                   : kPhaseMiddleBand;
            if (int r = call(phase, &f, back ? &b : nullptr))
                return r;
        }
        return call(kPhaseResult, nullptr);
    }
};

// The older one-sided engine looks for strong steps at both ends of the
// sheet: paper well above a mid-gray belt.
geotest::Scene sheet(double skew) {
    geotest::SceneSetup setup;
    setup.skewDegrees = skew;
    setup.look.beltLevel = 130;
    setup.look.paperAboveBelt = 100;
    setup.look.trailShadowDepth = 60;
    return geotest::makeScene(setup);
}

// Its corners sit a margin of 1 mm inside, the lower ones twice that.
constexpr double kOlderCornerMm = 3.0;

TEST(OlderSimplexEngine, MeasuresFollowTheResolution) {
    CImg::tagIMGSET page{nullptr, 2480, 3508, 2480, 300, 300, 8, 0};
    CDetectSize::tagOPTION o = simplexOption();
    CDetectSize engine;
    ASSERT_EQ(engine.Initialize(page, o), 0);
    EXPECT_EQ(engine.tolerance(), 118);
    EXPECT_EQ(engine.cornerMargin(), 11);
    EXPECT_EQ(engine.window(), 11);

    CDetectSize::tagOPTION wrong = o;
    wrong.size = 60;
    EXPECT_EQ(engine.Initialize(page, wrong), kImg2BadArgument);
    CImg::tagIMGSET noWidth = page;
    noWidth.width = 0;
    EXPECT_EQ(engine.Initialize(noWidth, o), kImg2NoMemory);
}

// The tracer reads a byte a pixel: a 1-bit page would be read past its lines,
// and the engine must say so rather than trace without its ring.
TEST(OlderSimplexEngine, InitializeReportsWhatTheTracerCannotRead) {
    std::vector<uint8_t> bits(size_t(13) * 40, 0);
    CImg::tagIMGSET page{bits.data(), 100, 40, 13, 300, 300, 1, 0};
    CDetectSize::tagOPTION o = simplexOption();
    CDetectSize engine;
    EXPECT_EQ(engine.Initialize(page, o), kImg2BadArgument);
    EXPECT_EQ(engine.first(page), 0);
    CDetectSize::tagDETECTSIZEINFO info{};
    info.size = CDetectSize::kInfoSize;
    EXPECT_EQ(engine.result(info, o), 0);
    EXPECT_EQ(info.slant.x, 1);
    EXPECT_EQ(info.slant.y, 0);

    tagSLANTSIZEINFO rec{};
    rec.size = 108;
    tagKDIIMAGEINFO oneBit{};
    oneBit.ulSize = 52;
    oneBit.pImg = bits.data();
    oneBit.lWidth = 100;
    oneBit.lHeight = 40;
    oneBit.lSync = 13;
    oneBit.lXResolution = oneBit.lYResolution = 300;
    oneBit.lBps = oneBit.lSpp = 1;
    EXPECT_EQ(DetectSlantAndSize(&oneBit, &rec), kImg2BadArgument);
    EXPECT_EQ(rec.handle, 0u); // released with the failure
}

TEST(OlderSimplexEngine, FindsATurnedSheetThroughTheFirstEntry) {
    geotest::Scene scene = sheet(2);
    tagSLANTSIZEINFO rec{};
    rec.size = 108;
    rec.sensorPos[0] = rec.sensorPos[1] = {-1, -1};
    tagKDIIMAGEINFO shape = scene.page();
    rec.phase = kSlantSizeInit;
    ASSERT_EQ(DetectSlantAndSize(&shape, &rec), 0);
    ASSERT_NE(rec.handle, 0u);
    for (int y = 0; y < scene.scan.lines; y += 64) {
        tagKDIIMAGEINFO band = scene.band(y, std::min(64, scene.scan.lines - y));
        rec.phase = y == 0 ? kSlantSizeFirstBand : kSlantSizeMiddleBand;
        ASSERT_EQ(DetectSlantAndSize(&band, &rec), 0);
    }
    rec.phase = kSlantSizeResult;
    ASSERT_EQ(DetectSlantAndSize(nullptr, &rec), 0);
    EXPECT_NEAR(geotest::slantDegrees(rec.slant), 2, 0.3);
    // Upper-left, upper-right, lower-left, lower-right for a falling slant.
    EXPECT_LT(geotest::worstCornerMm(scene, rec.point[0], rec.point[1], rec.point[2], rec.point[3]),
              kOlderCornerMm);
    rec.phase = kSlantSizeRelease;
    EXPECT_EQ(DetectSlantAndSize(nullptr, &rec), 0);
    EXPECT_EQ(rec.handle, 0u);
}

TEST(OlderSimplexEngine, UniformBandsShortPagesAndLongSheets) {
    geotest::Scene scene = sheet(2);
    CImg::tagIMGSET page = imgset(scene.page());
    // A band whose first line is one level is skipped unless asked for.
    std::vector<uint8_t> flat(size_t(scene.sync()) * 40, 90);
    CImg::tagIMGSET uniform = page;
    uniform.img = flat.data();
    uniform.height = 40;
    for (const int32_t flags : {0, CDetectSize::kTraceUniformBands}) {
        CDetectSize::tagOPTION o = simplexOption();
        o.flags = flags;
        CDetectSize engine;
        ASSERT_EQ(engine.Initialize(page, o), 0);
        engine.first(uniform);
        uint32_t count = 0;
        engine.read_edge_data(0, nullptr, count);
        EXPECT_EQ(count, uint32_t(page.width));
        CDetectSize::tagDETECTSIZEINFO info{};
        engine.result(info, o);
        // Traced, the 40 lines complete 40 - w + 1 comparisons.
        EXPECT_EQ(info.rect.lower, flags ? 40 - engine.window() + 1 : 0) << flags;
    }

    // Fewer lines than the window: nothing found, the scan area comes back.
    {
        CDetectSize::tagOPTION o = simplexOption();
        CDetectSize engine;
        ASSERT_EQ(engine.Initialize(page, o), 0);
        CImg::tagIMGSET few = page;
        few.height = engine.window() - 1;
        engine.first(few);
        CDetectSize::tagOPTION r = simplexOption();
        r.leftMargin = 4;
        r.rightMargin = 6;
        r.topMargin = 2;
        CDetectSize::tagDETECTSIZEINFO info{};
        engine.result(info, r);
        EXPECT_EQ(info.rect.left, 4);
        EXPECT_EQ(info.rect.right, page.width - 6);
        EXPECT_EQ(info.rect.upper, 2);
        EXPECT_EQ(info.rect.lower, 0);
        EXPECT_EQ(info.corner[3].x, 4);
        EXPECT_EQ(info.corner[3].y, 2);
    }

    // A sheet of 900 mm or more keeps no slant, whatever its edges say.
    for (const double mm : {300.0, 900.0}) {
        CDetectSize::tagOPTION o = simplexOption();
        CDetectSize engine;
        ASSERT_EQ(engine.Initialize(page, o), 0);
        engine.first(page);
        CDetectSize::tagOPTION r = simplexOption();
        r.paperLength = static_cast<int32_t>(std::lround(mm * 200 / 25.4 / 10)) * 10;
        CDetectSize::tagDETECTSIZEINFO info{};
        engine.result(info, r);
        // The length test then fails on this short page and gives the scan
        // area as well; what matters is that no slant survives either way.
        EXPECT_EQ(info.slant.x, 1) << mm;
        EXPECT_EQ(info.slant.y, 0) << mm;
    }
}

TEST(OlderSlantSizeEntries, RecordAndPhaseChecks) {
    tagSLANTSIZEINFO rec{};
    rec.size = 108;
    rec.phase = kSlantSizeMiddleBand;
    tagSLANTSIZEINFO before = rec;
    EXPECT_EQ(DetectSlantAndSize(nullptr, &rec), kBadRecord);
    EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
    rec.phase = kSlantSizeResult;
    EXPECT_EQ(DetectSlantAndSize(nullptr, &rec), kBadRecord);
    rec.phase = 6;
    EXPECT_EQ(DetectSlantAndSize(nullptr, &rec), kBadRecord);
    rec.size = 140;
    rec.phase = kSlantSizeInit;
    EXPECT_EQ(DetectSlantAndSize(nullptr, &rec), kBadRecord);
    EXPECT_EQ(DetectSlantAndSize(nullptr, nullptr), kBadRecord);
    // A handle that names no engine is refused, never followed.
    rec.size = 108;
    rec.handle = 0x1234;
    rec.phase = kSlantSizeFirstBand;
    EXPECT_EQ(DetectSlantAndSize(nullptr, &rec), kBadRecord);

    tagSLANTSIZEINFO2 two{};
    two.size = 108;
    EXPECT_EQ(DetectSlantAndSize2(nullptr, &two), kBadRecord);
    EXPECT_EQ(DetectSlantAndSize3(nullptr, &two), kBadRecord);
    two.size = 140;
    // No page: no resolution for the engine, no pixels for the fit.
    EXPECT_EQ(DetectSlantAndSize2(nullptr, &two), kImg2BadArgument);
    EXPECT_EQ(two.handle, 0u);
    EXPECT_EQ(DetectSlantAndSize3(nullptr, &two), kImg2NoMemory);
}

TEST(OlderSlantSizeEntries, PointOrderFollowsTheSlant) {
    // Engine order: lower-left, lower-right, upper-right, upper-left.
    const Kdi::tagPOINT c[4] = {{1, 9}, {9, 9}, {9, 1}, {1, 1}};
    Kdi::tagPOINT out[4];
    order_slant_points(c, {1, 0}, true, 300, 300, out);
    EXPECT_EQ(out[0].x, 1); // upper-left
    EXPECT_EQ(out[0].y, 1);
    EXPECT_EQ(out[1].x, 9); // upper-right
    EXPECT_EQ(out[2].y, 9); // lower-left
    EXPECT_EQ(out[3].x, 9); // lower-right
    EXPECT_EQ(out[3].y, 9);
    // A rising slant: lower-left, upper-left, lower-right, upper-right.
    order_slant_points(c, {3, 100}, true, 300, 300, out);
    EXPECT_EQ(out[0].y, 9);
    EXPECT_EQ(out[1].y, 1);
    EXPECT_EQ(out[1].x, 1);
    EXPECT_EQ(out[3].x, 9);
    // (40, 30) is steep only once the lines count double: 300 across, 600 down.
    order_slant_points(c, {40, 30}, true, 300, 600, out);
    EXPECT_EQ(out[0].y, 1);
    order_slant_points(c, {40, 30}, true, 600, 300, out);
    EXPECT_EQ(out[0].y, 9);
    order_slant_points(c, {40, 30}, false, 600, 300, out);
    EXPECT_EQ(out[0].y, 1);
}

TEST(PaperLine, LinesAndCrossings) {
    tagSTRAIGHT l{};
    EXPECT_EQ(CalcStraight(l, {3, 4}, {3, 4}), 5);
    ASSERT_EQ(CalcStraight(l, {7, 1}, {7, 50}), 0);
    EXPECT_EQ(l.x, 7);
    tagSTRAIGHT h{};
    ASSERT_EQ(CalcStraight(h, {1, 12}, {40, 12}), 0);
    EXPECT_EQ(h.y, 12);
    EXPECT_EQ(h.a, 0);
    tagSTRAIGHT s{};
    ASSERT_EQ(CalcStraight(s, {0, 10}, {10, 30}), 0);
    EXPECT_DOUBLE_EQ(s.a, 2);
    EXPECT_DOUBLE_EQ(s.b, 10);

    Kdi::tagPOINT p{};
    EXPECT_EQ(CalcPointFrom2Straights(l, h, p), 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 12);
    EXPECT_EQ(CalcPointFrom2Straights(h, l, p), 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(CalcPointFrom2Straights(s, l, p), 0); // y = 2 * 7 + 10
    EXPECT_EQ(p.y, 24);
    EXPECT_EQ(CalcPointFrom2Straights(s, h, p), 0); // x = (12 - 10) / 2
    EXPECT_EQ(p.x, 1);
    tagSTRAIGHT s2{};
    ASSERT_EQ(CalcStraight(s2, {0, 40}, {10, 20}), 0); // y = -2x + 40
    EXPECT_EQ(CalcPointFrom2Straights(s, s2, p), 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 25);
    EXPECT_EQ(CalcPointFrom2Straights(s, s, p), 4);
    EXPECT_EQ(CalcPointFrom2Straights(l, l, p), 3);
    EXPECT_EQ(CalcPointFrom2Straights(h, h, p), 3);

    // A side on the left border is the all-zero line.
    tagSTRAIGHT border{};
    ASSERT_EQ(CalcStraight(border, {0, 1}, {0, 50}), 0);
    EXPECT_EQ(CalcPointFrom2Straights(border, h, p), 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 12);
    EXPECT_EQ(CalcPointFrom2Straights(h, border, p), 0);
    EXPECT_EQ(p.x, 0);
}

// A bright quadrilateral on black: the four points are its corners.
TEST(PaperLine, FindsTheCornersOfABrightSheetOnBlack) {
    const int w = 400, hgt = 300;
    std::vector<uint8_t> px(size_t(w) * hgt, 10);
    // Corners upper-left (52, 40), upper-right (350, 46), lower-left (46, 260),
    // lower-right (344, 266): a sheet turned by about 1.15 degrees.
    const auto inside = [](double x, double y) {
        const double top = 40 + (x - 52) * 6 / 298.0, bottom = 260 + (x - 46) * 6 / 298.0;
        const double left = 52 - (y - 40) * 6 / 220.0, right = 350 - (y - 46) * 6 / 220.0;
        return y >= top && y <= bottom && x >= left && x <= right;
    };
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
            if (inside(x, y))
                px[size_t(y) * w + x] = 200;
    tagKDIIMAGEINFO image{};
    image.ulSize = 52;
    image.pImg = px.data();
    image.lWidth = w;
    image.lHeight = hgt;
    image.lSync = w;
    image.lXResolution = image.lYResolution = 100;
    image.lBps = 8;
    image.lSpp = 1;
    tagSLANTSIZEINFO2 rec{};
    rec.size = 140;
    ASSERT_EQ(DetectSlantAndSize3(&image, &rec), 0);
    const Kdi::tagPOINT want[4] = {{52, 40}, {350, 46}, {46, 260}, {344, 266}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rec.point[i].x, want[i].x, 2) << i;
        EXPECT_NEAR(rec.point[i].y, want[i].y, 2) << i;
    }
    EXPECT_EQ(rec.left, 0); // nothing else is written
    EXPECT_EQ(rec.slant.x, 0);

    // A page without paper: no line can be fitted.
    std::fill(px.begin(), px.end(), uint8_t(10));
    EXPECT_EQ(DetectSlantAndSize3(&image, &rec), 1);
}

TEST(OlderDetectorKinds, RequestChecks) {
    geotest::Scene scene = sheet(1);
    tagKDIIMAGEINFO shape = scene.page();
    {
        OlderRequest k(kDetectKindOneRadiate, 124);
        EXPECT_EQ(k.call(kPhaseInit, &shape), kInvalid);
    }
    {
        OlderRequest k(kDetectKindOneRadiate, kOneRadiateRequestSize);
        k.request.mode = 2;
        EXPECT_EQ(k.call(kPhaseInit, &shape), kNotSupported);
    }
    {
        // No inner detector: the band and result phases answer 1.
        OlderRequest k(kDetectKindOneRadiate, kOneRadiateRequestSize);
        k.request.mode = 2;
        k.call(kPhaseInit, &shape);
        EXPECT_EQ(k.call(kPhaseFirstBand, &shape), 1);
        EXPECT_EQ(k.call(kPhaseResult, nullptr), 1);
    }
    {
        OlderRequest k(kDetectKindOneRadiateWithDuplex, 100);
        EXPECT_EQ(k.call(kPhaseInit, &shape), kInvalid);
    }
    {
        OlderRequest k(kDetectKindOneRadiateWithDuplex, 160);
        k.request.duplex = 1;
        EXPECT_EQ(k.call(kPhaseInit, &shape), kInvalid);
    }
}

TEST(OlderDetectorKinds, KindElevenOneSidedRunsAsKindEight) {
    geotest::Scene scene = sheet(-1.5);
    OlderRequest eight(kDetectKindOneRadiate, kOneRadiateRequestSize);
    ASSERT_EQ(eight.detect(scene, nullptr, 50), 0);
    OlderRequest eleven(kDetectKindOneRadiateWithDuplex, kOneRadiateDuplexRequestSize);
    ASSERT_EQ(eleven.detect(scene, nullptr, 50), 0);
    EXPECT_EQ(eleven.request.cbsize, kOneRadiateRequestSize);
    const auto& a = eight.request;
    const auto& b = eleven.request;
    EXPECT_EQ(std::memcmp(&a.rectXY, &b.rectXY, sizeof(int32_t) * 14), 0);
    EXPECT_NEAR(geotest::slantDegrees(a.slantVector), -1.5, 0.3);
    EXPECT_LT(geotest::worstCornerMm(scene, a.leftTop, a.rightTop, a.leftBottom, a.rightBottom),
              kOlderCornerMm);
    // The rectangle: x, y, width and height of the upright extent.
    EXPECT_NEAR(a.rectSize.cx * 25.4 / 200, 105, 4);
    EXPECT_NEAR(a.rectSize.cy * 25.4 / 200, 148, 4);
}

struct DuplexCase {
    const char* what;
    int offset;
    double skew;
    int xdpi, ydpi;
    bool shadowAtBack; // the front's shadow at its trailing edge: no swap
};

class OlderDuplexSides : public ::testing::TestWithParam<DuplexCase> {};

// Both sides through kind 11; with non-square pixels the corners and the
// rectangle come back in input pixels.
TEST_P(OlderDuplexSides, BothSidesInInputPixels) {
    const DuplexCase& c = GetParam();
    geotest::DuplexScene scene = geotest::makeDuplexScene(c.skew, c.xdpi, c.ydpi, c.offset, c.shadowAtBack);
    OlderRequest k(kDetectKindOneRadiateWithDuplex, kOneRadiateDuplexRequestSize);
    k.request.duplex = 1;
    // The image traced for its lower edge comes first.
    k.request.mode = c.shadowAtBack ? 0 : 1;
    k.request.lineOffset = c.offset;
    ASSERT_EQ(k.detect(scene.front, &scene.back, 64), 0);
    const auto& r = k.request;
    const double frontShift = c.offset < 0 ? -c.offset : 0;
    const double backShift = c.offset > 0 ? c.offset : 0;
    EXPECT_LT(
        geotest::worstCornerMm(scene.front, r.leftTop, r.rightTop, r.leftBottom, r.rightBottom, frontShift),
        kOlderCornerMm)
        << c.what;
    EXPECT_LT(geotest::worstCornerMm(scene.back, r.leftTopBack, r.rightTopBack, r.leftBottomBack,
                                     r.rightBottomBack, backShift),
              kOlderCornerMm)
        << c.what;
    // The rectangle spans the sheet's upright extent in input pixels both ways.
    const auto& truth = scene.front.truth;
    const double xs[4] = {truth.leftTop.x, truth.rightTop.x, truth.leftBottom.x, truth.rightBottom.x};
    const double ys[4] = {truth.leftTop.y, truth.rightTop.y, truth.leftBottom.y, truth.rightBottom.y};
    const double width = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
    const double height = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);
    const double slackX = c.xdpi * kOlderCornerMm / 25.4, slackY = c.ydpi * kOlderCornerMm / 25.4;
    EXPECT_NEAR(r.rectSize.cx, width, slackX) << c.what;
    EXPECT_NEAR(r.rectSize.cy, height, slackY) << c.what;
    EXPECT_NEAR(r.rectSizeBack.cx, width, slackX) << c.what;
    EXPECT_NEAR(r.rectSizeBack.cy, height, slackY) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kind11, OlderDuplexSides,
                         // The older engine keeps the offset's sign when it swaps
                         // the images, so swapped pages come without an offset.
                         ::testing::Values(DuplexCase{"square", -66, 2, 200, 200, true},
                                           DuplexCase{"positive offset", 20, -1.5, 200, 200, true},
                                           DuplexCase{"swapped images", 0, 1.5, 200, 200, false},
                                           DuplexCase{"coarser lines", -50, 1.5, 400, 200, true},
                                           DuplexCase{"coarser columns", -100, -1.5, 200, 400, true}),
                         [](const ::testing::TestParamInfo<DuplexCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(OlderDuplexEngine, OffsetKeepsItsSignAndLinesAreSquared) {
    for (const bool shadowAtBack : {false, true}) {
        geotest::DuplexScene scene = geotest::makeDuplexScene(1, 200, 200, -66, shadowAtBack);
        CImg::tagIMGSET front = imgset(scene.front.page()), back = imgset(scene.back.page());
        CDetectSizeWithDuplex::tagOPTION o = duplexOption(20);
        CDetectSizeWithDuplex engine;
        const bool swap = !shadowAtBack;
        ASSERT_EQ(engine.Initialize(front, front, o, swap), 0);
        engine.first(front, back);
        CDetectSizeWithDuplex::tagDETECTSIZEINFO info{};
        engine.result(info, o);
        const CEdgeFltRunner& run = engine.runner();
        const auto& own = run.secondFilter->edge;
        const auto& mirrored = run.secondOnFirst.edge;
        const size_t w = own.size();
        int compared = 0;
        for (size_t x = 0; x < w; ++x)
            if (own[x] != -1) {
                EXPECT_EQ(mirrored[w - 1 - x], own[x] - 20) << swap;
                ++compared;
            }
        EXPECT_GT(compared, 100) << swap;
    }

    // 200 across, 400 down: profiles keep their length, lines are halved;
    // 400 across, 200 down: profiles are halved.
    for (const auto& [xdpi, ydpi] : {std::pair{200, 400}, std::pair{400, 200}}) {
        CImg::tagIMGSET page{nullptr, 800, 600, 800, xdpi, ydpi, 8, 0};
        std::vector<uint8_t> px(size_t(800) * 600, 200);
        page.img = px.data();
        CDetectSizeWithDuplex::tagOPTION o = duplexOption(0);
        CDetectSizeWithDuplex engine;
        ASSERT_EQ(engine.Initialize(page, page, o, false), 0);
        const_cast<CEdgeFltRunner&>(engine.runner()).secondFilter->edge.assign(800, 300);
        CDetectSizeWithDuplex::tagDETECTSIZEINFO info{};
        engine.result(info, o);
        const auto& e = engine.runner().secondFilter->edge;
        if (xdpi < ydpi) {
            EXPECT_EQ(e.size(), 800u);
            EXPECT_EQ(e[400], 150);
        } else {
            EXPECT_EQ(e.size(), 400u);
            EXPECT_EQ(e[200], 300);
        }
    }
    CImg::tagIMGSET page{nullptr, 800, 600, 800, 300, 300, 8, 0};
    CDetectSizeWithDuplex::tagOPTION wrong = duplexOption(0);
    wrong.size = 92;
    CDetectSizeWithDuplex engine;
    EXPECT_EQ(engine.Initialize(page, page, wrong, false), kImg2BadArgument);
}

} // namespace
