// The two-sided size engine and its shadow tracing: the filter reach and
// cleaning at a resolution, pages without edges, both sides of rendered
// sheets through kind 13 (either side carrying the shadow, either sign of the
// sensor offset, bands of any height, lines read bottom up, non-square
// pixels), and the disagreement rule between the two edges of a side.

#include "GeometryScenes.h"
#include "frame/Img.h"
#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/Img2_detectsizeduplex2.h"
#include "geometry/KdiIp/OneRadiateDuplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using DuplexOption = CDetectSizeWithDuplex2::tagOPTION;
using DuplexInfo = CDetectSizeWithDuplex2::tagDETECTSIZEINFO;

// The option the kind-13 detector gives the engine, with a sensor offset.
DuplexOption duplex2Option(int32_t sideOffset) {
    DuplexOption o{};
    o.size = CDetectSizeWithDuplex2::kOptionSize;
    o.sideOffset = sideOffset;
    o.stepThreshold[0] = o.stepThreshold[1] = 40;
    o.darkLevel[0] = o.darkLevel[1] = 100;
    return o;
}

CImg::tagIMGSET shapeOf(int width, int lines, int xdpi, int ydpi) {
    return {nullptr, width, lines, width, xdpi, ydpi, 8, 0};
}

TEST(ShadowTrace, ReachAndCleaningFollowTheResolution) {
    CImg::tagIMGSET page = shapeOf(1000, 2000, 300, 300);
    DuplexOption o = duplex2Option(-100);
    CDetectSizeWithDuplex2 engine;
    ASSERT_EQ(engine.Initialize(page, page, o, true), 0);
    const CEdgeFltRunner& runner = engine.runner();
    // Five lines at 150 dpi, in whole steps of the resolution's 150-dpi unit.
    EXPECT_EQ(runner.firstFilter->unitY, 2);
    EXPECT_EQ(runner.firstFilter->bottomExtent, 10);
    EXPECT_EQ(runner.secondFilter->topExtent, 10);
    EXPECT_EQ(runner.requiredLines(), 21);
    EXPECT_EQ(engine.minSegment(), 59);
    EXPECT_EQ(runner.firstFilter->trimSpan, 0); // the detector's trim span of 0 mm

    // Runs of up to 5 mm (59 columns) are noise; a longer one stays and is
    // median-filtered over 23 columns, which removes a spike of 11.
    CEdgeFlt_TopShadowEdge edge;
    edge.init(page);
    for (int x = 100; x < 159; ++x)
        edge.edge[size_t(x)] = 500;
    for (int x = 300; x < 360; ++x)
        edge.edge[size_t(x)] = 400;
    for (int x = 320; x < 331; ++x)
        edge.edge[size_t(x)] = 300;
    edge.noizegate(300, 300);
    EXPECT_EQ(edge.edge[130], -1);
    EXPECT_EQ(edge.getLeftEdge(), 300);
    EXPECT_EQ(edge.edge[325], 400);

    // An edge that is empty everywhere stays so.
    CEdgeFlt_BtmShadowEdge none;
    none.init(page);
    none.noizegate(300, 300);
    EXPECT_EQ(std::count(none.edge.begin(), none.edge.end(), -1), 1000);
}

TEST(ShadowTrace, TrimmingClearsTheCurledEnds) {
    CImg::tagIMGSET page = shapeOf(20, 100, 254, 254);
    CEdgeFlt_TopShadowEdge upper;
    upper.setTrimSpanMm(0);
    upper.init(page);
    upper.trimSpan = 4;
    // Towards both ends the edge climbs (smaller lines) over a few columns,
    // with flat steps that go with the next column.
    upper.edge = {-1, 44, 45, 45, 47, 48, 47, 47, 47, 47, 47, 47, 47, 47, 47, 47, 46, 46, 44, -1};
    upper.trim(true);
    const std::vector<int32_t> want = {-1, -1, -1, -1, -1, 48, 47, 47, 47, 47,
                                       47, 47, 47, 47, 47, 47, -1, -1, -1, -1};
    EXPECT_EQ(upper.edge, want);
}

TEST(DuplexEngine, PageShorterThanTheFilterReachGivesTheMargins) {
    std::vector<uint8_t> px(size_t(400) * 15, 40);
    CImg::tagIMGSET page{px.data(), 400, 15, 400, 300, 300, 8, 0};
    DuplexOption o = duplex2Option(-100);
    CDetectSizeWithDuplex2 engine;
    ASSERT_EQ(engine.Initialize(page, page, o, true), 0);
    EXPECT_EQ(engine.first(page, page), 0);
    CImg::tagIMGSET none{};
    EXPECT_EQ(engine.last(none, none), 0);
    // One band with pixels and one without is refused.
    EXPECT_EQ(engine.last(page, none), 13);
    EXPECT_EQ(engine.last(none, page), 13);

    DuplexOption r{};
    r.size = CDetectSizeWithDuplex2::kOptionSize;
    r.topMargin = 3;
    r.leftMargin = 5;
    r.rightMargin = 7;
    for (uint8_t side : {1, 0}) {
        r.frontSide = side;
        DuplexInfo info{};
        EXPECT_EQ(engine.result(info, r), 0);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
        // The front carries the sensor shift of a negative offset.
        const int32_t lower = side == 1 ? 0 : 15;
        EXPECT_EQ(info.rect.left, 5);
        EXPECT_EQ(info.rect.upper, 3);
        EXPECT_EQ(info.rect.right, 393);
        EXPECT_EQ(info.rect.lower, lower) << int(side);
    }
    DuplexOption wrong = duplex2Option(0);
    wrong.size = 76;
    EXPECT_EQ(engine.Initialize(page, page, wrong, true), int32_t(0x80000003u));
}

struct SideCase {
    const char* what;
    int offset;
    bool shadowAtBack; // the front's shadow at its trailing edge (shadowID 0)
    double skew;
    int xdpi, ydpi;
    int bandLines; // 0: the page phase
};

class DuplexSides : public ::testing::TestWithParam<SideCase> {};

TEST_P(DuplexSides, BothSidesFoundWithTheSensorShift) {
    const SideCase& c = GetParam();
    geotest::DuplexScene scene = geotest::makeDuplexScene(c.skew, c.xdpi, c.ydpi, c.offset, c.shadowAtBack);
    geotest::Kind13 k(c.shadowAtBack ? 0 : 1);
    ASSERT_EQ(k.detect(scene, c.bandLines), 0);
    // Slants are given in pixels.
    const double skew = geotest::pixelDegrees(c.skew, c.xdpi, c.ydpi);
    EXPECT_NEAR(geotest::slantDegrees(k.request.slantVector), skew, 0.15) << c.what;
    EXPECT_NEAR(geotest::slantDegrees(k.scan.slantVectorBack), -skew, 0.15) << c.what;
    EXPECT_LT(geotest::worstFrontCornerMm(scene, k.request), 0.8) << c.what;
    EXPECT_LT(geotest::worstBackCornerMm(scene, k.scan), 0.8) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kind13, DuplexSides,
                         ::testing::Values(SideCase{"scanner offset, bands", -66, false, -2.5, 200, 200, 97},
                                           SideCase{"one-line bands", -66, false, 1.5, 200, 200, 1},
                                           SideCase{"whole page", -66, false, 3, 200, 200, 0},
                                           SideCase{"positive offset", 20, false, -1, 200, 200, 150},
                                           SideCase{"shadow on the back's front", -20, true, 2, 200, 200,
                                                    150},
                                           SideCase{"upright", -66, false, 0, 200, 200, 150},
                                           SideCase{"coarser lines", -50, false, 2, 300, 150, 64},
                                           SideCase{"coarser columns", -100, false, -2, 150, 300, 64}),
                         [](const ::testing::TestParamInfo<SideCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(DuplexEngine, LinesReadBottomUpNeedTheWholePage) {
    geotest::SceneSetup setup;
    setup.skewDegrees = 2;
    setup.topMm = 14;
    geotest::DuplexScene scene = geotest::makeDuplexScene(setup);
    geotest::Kind13 k(1);
    k.setting.dwProcessFlag = 1;
    EXPECT_EQ(k.detect(scene, 100), 87);
    geotest::Kind13 whole(1);
    whole.setting.dwProcessFlag = 1;
    ASSERT_EQ(whole.detect(scene, 0), 0);
    EXPECT_LT(geotest::worstFrontCornerMm(scene, whole.request), 0.8);
    EXPECT_LT(geotest::worstBackCornerMm(scene, whole.scan), 0.8);
}

TEST(DuplexEngine, TrailingMarginShorterThanTheSensorDistanceKeepsTheFront) {
    // The scan ends 5 mm after the sheet, inside the 8.4 mm between the
    // sensors; the scan record carries the sheet's length and the scan's
    // margins, the same for both sides, as the data source fills it. The
    // front loses those lines at its start, so the sheet still lies whole in
    // it; measured against the front's shortened length but the scan's top
    // margin, it seemed to run past the end, and the front lost its slant
    // and its corners. A sheet longer than the scan still does.
    geotest::SceneSetup setup;
    setup.skewDegrees = 3;
    setup.topMm = 14;
    setup.bottomMm = 5;
    geotest::DuplexScene scene = geotest::makeDuplexScene(setup);
    const qxsim::SheetCorners& t = scene.front.truth;
    const double top = std::min(t.leftTop.y, t.rightTop.y);
    const double bottom = std::max(t.leftBottom.y, t.rightBottom.y);
    for (const bool fits : {true, false}) {
        geotest::Kind13 k(1);
        k.scan.paperSize = {0, fits ? int32_t(bottom - top) : scene.front.scan.lines};
        k.scan.topMargin = int32_t(top);
        k.scan.bottomMargin = int32_t(scene.front.scan.lines - bottom);
        ASSERT_EQ(k.detect(scene, 128), 0);
        if (!fits) {
            EXPECT_EQ(k.request.slantVector.x, 1);
            EXPECT_EQ(k.request.slantVector.y, 0);
            continue;
        }
        EXPECT_NEAR(geotest::slantDegrees(k.request.slantVector), 3, 0.15);
        EXPECT_NEAR(geotest::slantDegrees(k.scan.slantVectorBack), -3, 0.15);
        EXPECT_LT(geotest::worstFrontCornerMm(scene, k.request), 0.8);
        EXPECT_LT(geotest::worstBackCornerMm(scene, k.scan), 0.8);
    }
}

TEST(DuplexEngine, EdgesThatDisagreeGiveNoSlant) {
    // A back turned 8 degrees against the front: each side's two edges are
    // more than 6 degrees apart.
    geotest::SceneSetup setup;
    setup.topMm = 20;
    setup.bottomMm = 20;
    geotest::DuplexScene scene = geotest::makeDuplexScene(setup);
    scene.back.sheet.skewDegrees = 8;
    scene.back.pixels = qxsim::renderOnBelt(scene.back.sheet, qxsim::backLook(setup.look), scene.back.scan);
    geotest::Kind13 k(1);
    ASSERT_EQ(k.detect(scene, 120), 0);
    EXPECT_EQ(k.request.slantVector.x, 1);
    EXPECT_EQ(k.request.slantVector.y, 0);
    EXPECT_EQ(k.scan.slantVectorBack.x, 1);
    EXPECT_EQ(k.scan.slantVectorBack.y, 0);
}

TEST(DuplexDetector, OptionAndTrimWidthsFromTheRequest) {
    geotest::Kind13 k(1);
    k.scan.DuplexScan = 1;
    k.scanner.duplex_offset = -100;
    k.setting.duplex_edge_th[0] = 25;
    k.setting.duplex_br_th[1] = 90;
    k.setting.bIsBaseBack[1] = 1;
    k.setting.dwProcessFlag = 4;
    std::fill_n(k.setting.revise_margin_front, 4, -1);
    std::fill_n(k.setting.revise_margin_back, 4, -1);
    k.setting.revise_margin_back[2] = 5;
    tagKDIIMAGEINFO page{Kdi::kImageInfoSize, nullptr, 0, 0, 100, 100, 0, 0, 8, 1, 0, 300, 300};
    tagONERADIATESTATE state;
    state.infoFront = page;
    COneRadiateDuplex method;
    ASSERT_EQ(method.init(state, k.request), 0);
    const DuplexOption& o = method.option();
    EXPECT_EQ(o.size, 92u);
    EXPECT_EQ(o.sideOffset, -100);
    EXPECT_EQ(o.stepThreshold[0], 25);
    EXPECT_EQ(o.stepThreshold[1], 40);
    EXPECT_EQ(o.darkLevel[0], 100);
    EXPECT_EQ(o.darkLevel[1], 90);
    EXPECT_EQ(o.slantFromBottom[1], 1);
    EXPECT_EQ(o.reverseFirst, 0);
    EXPECT_EQ(o.flags, CDetectSizeWithDuplex2::kSkipLengthChecks);
    EXPECT_EQ(o.cornerMargin, 0);
    // 11 pixels a millimetre at 300 dpi; the front's top and the back's
    // bottom carry the shadow and are trimmed twice as deep.
    EXPECT_EQ(state.reviseFront.top, 22);
    EXPECT_EQ(state.reviseFront.bottom, 11);
    EXPECT_EQ(state.reviseBack.top, 11);
    EXPECT_EQ(state.reviseBack.bottom, 22);
    EXPECT_EQ(state.reviseBack.right, 5);

    geotest::Kind13 back(0);
    std::fill_n(back.setting.revise_margin_front, 4, -1);
    std::fill_n(back.setting.revise_margin_back, 4, -1);
    tagONERADIATESTATE other;
    other.infoFront = page;
    COneRadiateDuplex second;
    ASSERT_EQ(second.init(other, back.request), 0);
    EXPECT_EQ(other.reviseFront.bottom, 22);
    EXPECT_EQ(other.reviseBack.top, 22);

    back.setting.cbsize = 60;
    EXPECT_EQ(second.init(other, back.request), int(0x80000003u));
}

} // namespace

namespace {

// The line filters as they read each sample through the queue, one lookup a
// sample: what the pointer walks must match.
void topSampleBySample(CEdgeFlt& f, const CImgLineBuffer& lines, int32_t width, int32_t line, int32_t dark,
                       int32_t step) {
    for (int32_t x = 0; x < std::min<int32_t>(width, int32_t(f.edge.size())); ++x) {
        if (f.edge[size_t(x)] != -1 && f.runLength[size_t(x)] == 0)
            continue;
        const int32_t a = (lines.pixel(line, x) + lines.pixel(line - 1, x)) / 2;
        if (lines.pixel(line - f.topExtent, x) - a > step && a < dark) {
            f.edge[size_t(x)] = line + 1;
            ++f.runLength[size_t(x)];
        } else {
            f.runLength[size_t(x)] = 0;
        }
    }
}

void bottomSampleBySample(CEdgeFlt& f, const CImgLineBuffer& lines, int32_t width, int32_t line, int32_t dark,
                          int32_t step) {
    for (int32_t x = 0; x < std::min<int32_t>(width, int32_t(f.edge.size())); ++x) {
        const int32_t a = (lines.pixel(line, x) + lines.pixel(line + 1, x)) / 2;
        if (lines.pixel(line + f.bottomExtent, x) - a > step && a < dark) {
            f.edge[size_t(x)] = line - f.runLength[size_t(x)] - 1;
            ++f.runLength[size_t(x)];
        } else {
            f.runLength[size_t(x)] = 0;
        }
    }
}

} // namespace

TEST(ShadowTrace, LineFiltersMatchTheirSampleBySampleForm) {
    for (int32_t bpp : {8, 24}) {
        const int32_t width = 333, lines = 120, spp = bpp / 8;
        // Dark and light runs with noise, so that shadows start, run and end often.
        std::vector<uint8_t> px(size_t(width) * lines * spp);
        uint32_t z = 7;
        for (uint8_t& v : px) {
            z = z * 1664525u + 1013904223u;
            v = uint8_t((z >> 24) < 90 ? 40 + (z >> 28) : 200 + (z >> 27));
        }
        CImg::tagIMGSET page{px.data(), width, lines, width * spp, 300, 300, bpp, 0};
        CImgLineBuffer queue;
        queue.init(page);
        // An interleaved line is queued at its green byte.
        for (int32_t y = 0; y < lines; ++y)
            queue.push_back(px.data() + size_t(y) * width * spp + (spp == 3 ? 1 : 0));
        CEdgeFlt_TopShadowEdge top, topRef;
        CEdgeFlt_BtmShadowEdge bottom, bottomRef;
        for (CEdgeFlt* f : {static_cast<CEdgeFlt*>(&top), static_cast<CEdgeFlt*>(&topRef),
                            static_cast<CEdgeFlt*>(&bottom), static_cast<CEdgeFlt*>(&bottomRef)})
            f->init(page);
        for (int32_t line = top.topExtent; line + bottom.bottomExtent + 1 < lines; ++line) {
            top.filterLine(queue, width, line, 100, 40);
            topSampleBySample(topRef, queue, width, line, 100, 40);
            bottom.filterLine(queue, width, line, 100, 40);
            bottomSampleBySample(bottomRef, queue, width, line, 100, 40);
            ASSERT_EQ(top.edge, topRef.edge) << bpp << " bits, line " << line;
            ASSERT_EQ(top.runLength, topRef.runLength) << bpp << " bits, line " << line;
            ASSERT_EQ(bottom.edge, bottomRef.edge) << bpp << " bits, line " << line;
            ASSERT_EQ(bottom.runLength, bottomRef.runLength) << bpp << " bits, line " << line;
        }
        EXPECT_GT(std::count_if(bottom.edge.begin(), bottom.edge.end(), [](int32_t e) { return e >= 0; }),
                  100);
    }
}
