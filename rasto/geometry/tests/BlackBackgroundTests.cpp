// The black-background page finder: run lengths and the line search, the
// choice of the slant from the four sides, the limits of a page, and rendered
// sheets over black through kind 13 in gray and colour, in bands of any
// height, on long pages and with non-square pixels.

#include "GeometryScenes.h"
#include "frame/Img.h"
#include "geometry/KdiIp/Img2_sideedge.h"
#include "geometry/KdiIp/OneRadiateBlackBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using SideEdge = CDetectSlantAndSize_SideEdge;

SideEdge::tagOPTION sideEdgeOption() {
    SideEdge::tagOPTION o{};
    o.size = 76;
    o.brightLevel = 50;
    o.minRun = 2000;
    o.border = 1500;
    return o;
}

tagKDIIMAGEINFO shape(int width, int lines, int spp, int xdpi, int ydpi) {
    return {Kdi::kImageInfoSize, nullptr, 0, 0, width, lines, 0, 0, 8, spp, 0, xdpi, ydpi};
}

TEST(BlackBackground, RunLengthsAndTheLineSearch) {
    const tagKDIIMAGEINFO page = shape(200, 10, 1, 300, 300);
    const SideEdge::tagOPTION o = sideEdgeOption();
    SideEdge e;
    ASSERT_EQ(e.Initialize(&page, &o), 0);
    EXPECT_EQ(e.borderPixels(), 17);
    EXPECT_EQ(e.runPixels(), 23);
    EXPECT_EQ(e.runLines(), 23);

    // A gray sheet is found from a run of 25 bright pixels, searched from
    // either side.
    std::vector<uint8_t> line(200, 10);
    std::fill(line.begin() + 60, line.begin() + 120, 200);
    ASSERT_EQ(e.Line(line.data() + 17), 0);
    EXPECT_EQ(e.leftEdges()[0], 60);
    EXPECT_EQ(e.rightEdges()[0], 119);
    EXPECT_EQ(e.columnRun()[70], 1);
    // A run of 24 finds nothing, and the columns keep their runs.
    std::fill(line.begin() + 84, line.end(), 10);
    ASSERT_EQ(e.Line(line.data() + 17), 0);
    EXPECT_EQ(e.leftEdges()[1], -1);
    EXPECT_EQ(e.rightEdges()[1], -1);
    EXPECT_EQ(e.columnRun()[70], 1);

    // Colour: any sample bright, and 24 pixels are enough; the edges are the
    // pixels just outside the run.
    const tagKDIIMAGEINFO colourPage = shape(200, 10, 3, 300, 300);
    SideEdge c;
    ASSERT_EQ(c.Initialize(&colourPage, &o), 0);
    std::vector<uint8_t> rgb(600, 0);
    for (int x = 60; x < 121; ++x)
        rgb[size_t(3 * x + 2)] = 50;
    ASSERT_EQ(c.Line(rgb.data() + 3 * 17), 0);
    EXPECT_EQ(c.leftEdges()[0], 59);
    EXPECT_EQ(c.rightEdges()[0], 121);

    // Refused pages and lines.
    tagKDIIMAGEINFO sixteen = page;
    sixteen.lBps = 16;
    EXPECT_EQ(e.Initialize(&sixteen, &o), int32_t(0x80000003u));
    tagKDIIMAGEINFO flat = page;
    flat.lXResolution = 0;
    EXPECT_EQ(e.Initialize(&flat, &o), int32_t(0x80000003u));
    EXPECT_EQ(e.Initialize(nullptr, &o), int32_t(0x80000003u));
    EXPECT_EQ(e.Line(nullptr), int32_t(0x80000003u));
}

TEST(BlackBackground, PagesHoldAtMost65536Lines) {
    const tagKDIIMAGEINFO page = shape(40, 0, 1, 300, 300);
    const SideEdge::tagOPTION o = sideEdgeOption();
    SideEdge e;
    ASSERT_EQ(e.Initialize(&page, &o), 0);
    const std::vector<uint8_t> line(40, 0);
    for (int y = 0; y < SideEdge::kMaxLines; ++y)
        ASSERT_EQ(e.Line(line.data()), 0);
    EXPECT_EQ(e.Line(line.data()), int32_t(0x80000003u));
    EXPECT_EQ(e.lineCount(), SideEdge::kMaxLines);
}

TEST(BlackBackground, SlantFromTheSidesClosestToARightAngle) {
    EXPECT_EQ(THRESHOLD_VERTICAL_COSINE, 28156);
    struct Case {
        const char* what;
        Kdi::tagPOINT top, left, bottom, right, want;
    };
    const Case cases[] = {
        // Top and left meet at 85 degrees, the other pairs are further off.
        {"top and left square", {1000, 0}, {87, 996}, {1000, 364}, {174, 985}, {1000, 0}},
        // Right and top square (90 degrees): the right vector.
        {"top and right square", {1000, 0}, {342, 940}, {1000, 364}, {0, 1000}, {0, 1000}},
        // Every pair at 70 degrees, no dot negative: the left vector.
        {"no pair square", {1000, 0}, {342, 940}, {1000, 0}, {342, 940}, {342, 940}},
        // Negative dots on the first and second pair: the right vector by the signs.
        {"signs", {1000, 0}, {-342, 940}, {1000, 0}, {342, 940}, {342, 940}},
    };
    for (const Case& c : cases) {
        const Kdi::tagPOINT square[4] = {c.top, c.left, c.bottom, c.right};
        Kdi::tagPOINT s{-1, 0};
        SideEdge::SelectSlantFromSquare(square, s);
        EXPECT_EQ(s.x, c.want.x) << c.what;
        EXPECT_EQ(s.y, c.want.y) << c.what;
    }
    // Negative dots on two opposite pairs and no pair square: nothing is chosen.
    const Kdi::tagPOINT apart[4] = {{1000, 0}, {-342, 940}, {-342, 940}, {940, -342}};
    Kdi::tagPOINT none{-1, 0};
    SideEdge::SelectSlantFromSquare(apart, none);
    EXPECT_EQ(none.x, -1);
}

struct BlackCase {
    const char* what;
    double skew;
    int components;
    int xdpi, ydpi;
    double lengthMm;
    int bandLines;
};

class BlackSheets : public ::testing::TestWithParam<BlackCase> {};

TEST_P(BlackSheets, CornersOfASheetOverBlack) {
    const BlackCase& c = GetParam();
    geotest::SceneSetup setup;
    setup.look = qxsim::blackBackgroundLook();
    setup.skewDegrees = c.skew;
    setup.components = c.components;
    setup.xdpi = c.xdpi;
    setup.ydpi = c.ydpi;
    setup.lengthMm = c.lengthMm;
    geotest::Scene scene = geotest::makeScene(setup);
    geotest::Kind13 k(1);
    k.scanner.bIsBackBlack = 1;
    ASSERT_EQ(k.detect(scene, c.bandLines), 0) << c.what;
    // Slants are given in pixels; corners within four pixels at the
    // coarser resolution, at least 0.8 mm.
    EXPECT_NEAR(geotest::slantDegrees(k.request.slantVector), geotest::pixelDegrees(c.skew, c.xdpi, c.ydpi),
                0.15)
        << c.what;
    const double tolerance = std::max(0.8, 4 * 25.4 / std::min(c.xdpi, c.ydpi));
    EXPECT_LT(geotest::worstCornerMm(scene, k.request.leftTop, k.request.rightTop, k.request.leftBottom,
                                     k.request.rightBottom),
              tolerance)
        << c.what;
    // The rectangle is the found one, untrimmed: it holds the whole sheet.
    const double top = std::min(scene.truth.leftTop.y, scene.truth.rightTop.y);
    const double left = std::min(scene.truth.leftTop.x, scene.truth.leftBottom.x);
    EXPECT_NEAR(k.request.rectXY.y, top, 0.8 * c.ydpi / 25.4) << c.what;
    EXPECT_NEAR(k.request.rectXY.x, left, 0.8 * c.xdpi / 25.4) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kind13, BlackSheets,
                         ::testing::Values(BlackCase{"upright", 0, 1, 200, 200, 148, 100},
                                           BlackCase{"turned", 3, 1, 200, 200, 148, 100},
                                           BlackCase{"rising, one-line bands", -2, 1, 200, 200, 148, 1},
                                           BlackCase{"colour", 6, 3, 150, 150, 148, 64},
                                           BlackCase{"long page", 1.5, 1, 100, 100, 800, 500},
                                           BlackCase{"coarser lines", 2, 1, 200, 100, 148, 64},
                                           BlackCase{"coarser columns", -2, 1, 100, 200, 148, 64}));

TEST(BlackBackground, NarrowSheetIsTheWholePage) {
    geotest::SceneSetup setup;
    setup.look = qxsim::blackBackgroundLook();
    setup.widthMm = 8;
    setup.lengthMm = 300;
    setup.xdpi = setup.ydpi = 100;
    setup.content = qxsim::SheetContent::Blank;
    geotest::Scene scene = geotest::makeScene(setup);
    geotest::Kind13 k(1);
    k.scanner.bIsBackBlack = 1;
    ASSERT_EQ(k.detect(scene, 200), 0);
    EXPECT_EQ(k.request.rectXY.x, 0);
    EXPECT_EQ(k.request.rectXY.y, 0);
    EXPECT_EQ(k.request.rectSize.cx, scene.scan.width);
    EXPECT_EQ(k.request.rectSize.cy, scene.scan.lines);
}

TEST(BlackBackground, OptionFromTheRequest) {
    geotest::Kind13 k(1);
    k.scanner.bIsBackBlack = 1;
    std::fill_n(k.setting.revise_margin_front, 4, -1);
    k.setting.simplex_edge_th[0] = 0;
    k.setting.dwReserved1 = 3000;
    tagONERADIATESTATE state;
    state.infoFront = shape(100, 100, 1, 300, 300);
    COneRadiateBlackBack method;
    ASSERT_EQ(method.init(state, k.request), 0);
    EXPECT_EQ(method.option().size, 76u);
    EXPECT_EQ(method.option().brightLevel, 50);
    EXPECT_EQ(method.option().minRun, 3000);
    EXPECT_EQ(method.option().border, 1500);
    // No side is doubled: the black background throws no shadow.
    EXPECT_EQ(state.reviseFront.top, 11);
    EXPECT_EQ(state.reviseFront.bottom, 11);

    k.setting.simplex_edge_th[0] = 80;
    k.setting.dwReserved1 = -5;
    ASSERT_EQ(method.init(state, k.request), 0);
    EXPECT_EQ(method.option().brightLevel, 80);
    EXPECT_EQ(method.option().minRun, 2000);
    // A record too short for the tuning word keeps the default.
    k.setting.dwReserved1 = 3000;
    k.setting.cbsize = 72;
    ASSERT_EQ(method.init(state, k.request), 0);
    EXPECT_EQ(method.option().minRun, 2000);
}

} // namespace
