// The one-sided size engine and its line search: band independence, the
// slant agreement rule, pages without edges, non-square pixels and the
// plausibility roll-backs.

#include "GeometryScenes.h"
#include "geometry/KdiIp/Img2_detectsize3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using Option = CDetectSize3::tagOPTION;
using Info = CDetectSize3::tagDETECTSIZEINFO;

constexpr double kPi = 3.14159265358979323846;

// The option the kind-13 detector gives a front side (mode B) or a back side.
Option detectorOption(bool front) {
    Option o{};
    o.size = CDetectSize3::kOptionSize;
    o.sensorPos[0] = o.sensorPos[1] = {-1, -1};
    o.levelDiff1 = front ? 50 : 10;
    o.levelDiff2 = front ? 10 : 50;
    o.windowLines = o.shadowRunMax = o.darkLevel = -1;
    o.cornerMargin = 0;
    o.shadowAtTop = front ? 1 : 0;
    return o;
}

struct Gray {
    int width = 0, height = 0, xdpi = 200, ydpi = 200;
    std::vector<uint8_t> px;
    CImg::tagIMGSET set(int first, int lines) {
        return {px.data() + size_t(first) * size_t(width), width, lines, width, xdpi, ydpi, 8, 0};
    }
};

// Runs a whole engine pass over the page in bands of bandLines.
struct EngineRun {
    CDetectSize3 engine;
    Info info{};
    int32_t init = 0;
    int32_t result = 0;
    EngineRun(Gray& page, Option option, int bandLines, Option resultOption = {}) {
        CImg::tagIMGSET shape{nullptr, page.width, page.height, 0, page.xdpi, page.ydpi, 8, 0};
        init = engine.Initialize(shape, option);
        for (int y = 0; init == 0 && y < page.height; y += bandLines) {
            CImg::tagIMGSET band = page.set(y, std::min(bandLines, page.height - y));
            y == 0 ? engine.first(band) : engine.mid(band);
        }
        CImg::tagIMGSET none{};
        engine.last(none);
        info.size = CDetectSize3::kInfoSize;
        resultOption.size = CDetectSize3::kOptionSize;
        result = engine.result(info, resultOption);
    }
};

Gray fromScene(geotest::Scene& scene) {
    Gray g;
    g.width = scene.scan.width;
    g.height = scene.scan.lines;
    g.xdpi = scene.scan.xdpi;
    g.ydpi = scene.scan.ydpi;
    g.px = scene.pixels;
    return g;
}

// A sheet whose upper and lower edges need not be parallel: belt 240, paper
// 250 between the two edge lines over [left, right), a dark line above the
// upper edge and a faint one below the lower edge.
Gray quadrilateral(double upperDegrees, double lowerDegrees) {
    Gray g;
    g.width = 900;
    g.height = 1300;
    g.px.assign(size_t(g.width) * size_t(g.height), 240);
    const int left = 80, right = 820;
    for (int x = left; x < right; ++x) {
        const int top = int(std::lround(120 + (x - left) * std::tan(upperDegrees * kPi / 180)));
        const int bottom = int(std::lround(1150 + (x - left) * std::tan(lowerDegrees * kPi / 180)));
        for (int y = top - 3; y < top; ++y)
            g.px[size_t(y) * size_t(g.width) + size_t(x)] = 60;
        for (int y = top; y < bottom; ++y)
            g.px[size_t(y) * size_t(g.width) + size_t(x)] = 250;
        for (int y = bottom; y < bottom + 2; ++y)
            g.px[size_t(y) * size_t(g.width) + size_t(x)] = 215;
    }
    return g;
}

TEST(SimplexEngine, BandsOfAnyHeightGiveTheSameProfilesAndResult) {
    geotest::SceneSetup setup;
    setup.skewDegrees = 2;
    geotest::Scene scene = geotest::makeScene(setup);
    Gray page = fromScene(scene);
    EngineRun whole(page, detectorOption(true), page.height);
    for (int band : {64, 1}) {
        EngineRun banded(page, detectorOption(true), band);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(banded.engine.profile(k), whole.engine.profile(k))
                << "band " << band << " profile " << k;
        EXPECT_EQ(banded.info.slant.x, whole.info.slant.x);
        EXPECT_EQ(banded.info.slant.y, whole.info.slant.y);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(banded.info.corner[c].x, whole.info.corner[c].x);
            EXPECT_EQ(banded.info.corner[c].y, whole.info.corner[c].y);
        }
    }
    // The comparison spans 1.5 mm: the last N - 1 lines are never an upper line.
    EXPECT_EQ(whole.engine.searchedLines(), page.height - 200 * 15 / 254 + 1);
    EXPECT_NEAR(geotest::slantDegrees(whole.info.slant), 2, 0.05);
}

TEST(SimplexEngine, WindowOfOneLineFindsNothing) {
    geotest::Scene scene = geotest::makeScene({});
    Gray page = fromScene(scene);
    Option o = detectorOption(true);
    o.windowLines = 1;
    CDetectSize3 engine;
    CImg::tagIMGSET shape{nullptr, page.width, page.height, 0, page.xdpi, page.ydpi, 8, 0};
    ASSERT_EQ(engine.Initialize(shape, o), 0);
    CImg::tagIMGSET all = page.set(0, page.height);
    engine.first(all);
    EXPECT_EQ(engine.searchedLines(), page.height);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::count(engine.profile(k).begin(), engine.profile(k).end(), -1), page.width) << k;
}

TEST(SimplexEngine, SlantsOfTheTwoEdgesMustAgree) {
    struct Case {
        double lowerOffset;
        bool cornersFromEdges;
        double wantDegrees;
    };
    // Within about 1 degree the corners follow the edges; up to about 6
    // degrees the upper edge's slant stands; beyond, no slant is trusted.
    const Case cases[] = {{0.5, true, 2.0}, {3.0, false, 2.0}, {8.0, false, 0.0}};
    for (const Case& c : cases) {
        Gray page = quadrilateral(2.0, 2.0 + c.lowerOffset);
        EngineRun run(page, detectorOption(true), 128);
        EXPECT_EQ(run.engine.cornersFromEdges(), c.cornersFromEdges) << c.lowerOffset;
        EXPECT_NEAR(geotest::slantDegrees(run.info.slant), c.wantDegrees, 0.1) << c.lowerOffset;
    }
    Gray flat = quadrilateral(0, 0);
    EngineRun run(flat, detectorOption(true), 128);
    EXPECT_EQ(run.info.slant.y, 0);
    EXPECT_GT(run.info.slant.x, 1); // a flat top: (E, 0)
    EXPECT_EQ(run.info.corner[3].x, 80);
    EXPECT_EQ(run.info.corner[3].y, 120);
    EXPECT_EQ(run.info.corner[1].x, 819);
}

TEST(SimplexEngine, PageWithoutEdges) {
    Gray blank;
    blank.width = 400;
    blank.height = 600;
    blank.px.assign(size_t(blank.width) * size_t(blank.height), 240);
    for (bool front : {true, false}) {
        EngineRun run(blank, detectorOption(front), 100);
        EXPECT_EQ(run.info.slant.x, 1);
        EXPECT_EQ(run.info.slant.y, 0);
        EXPECT_EQ(run.info.rect.left, 0);
        EXPECT_EQ(run.info.rect.lower, -1);
        EXPECT_EQ(run.info.rect.right, 0);
        EXPECT_EQ(run.info.rect.upper, front ? -1 : 0);
    }
    // With a corner margin the corners cross and the margins' fallback stands.
    Option margin = detectorOption(true);
    margin.cornerMargin = 4;
    Option fallback{};
    fallback.topMargin = 30;
    fallback.leftMargin = 10;
    fallback.rightMargin = 20;
    EngineRun run(blank, margin, 100, fallback);
    EXPECT_EQ(run.info.rect.left, 10);
    EXPECT_EQ(run.info.rect.upper, 30);
    EXPECT_EQ(run.info.rect.right, 380);
    EXPECT_EQ(run.info.rect.lower, run.engine.searchedLines());
}

TEST(SimplexEngine, BackSideFindsItsShadowAtTheLowerEdge) {
    geotest::SceneSetup setup;
    setup.skewDegrees = -3;
    std::swap(setup.look.leadShadowDepth, setup.look.trailShadowDepth);
    std::swap(setup.look.leadShadowCoreMm, setup.look.trailShadowCoreMm);
    std::swap(setup.look.leadShadowMm, setup.look.trailShadowMm);
    geotest::Scene scene = geotest::makeScene(setup);
    Gray page = fromScene(scene);
    EngineRun run(page, detectorOption(false), 64);
    EXPECT_NEAR(geotest::slantDegrees(run.info.slant), -3, 0.1);
}

TEST(SimplexEngine, NonSquarePixelsComeBackInInputPixels) {
    for (auto [xdpi, ydpi] : {std::pair{200, 400}, std::pair{400, 200}}) {
        geotest::SceneSetup setup;
        setup.skewDegrees = 2.5;
        setup.xdpi = xdpi;
        setup.ydpi = ydpi;
        geotest::Scene scene = geotest::makeScene(setup);
        Gray page = fromScene(scene);
        EngineRun run(page, detectorOption(true), 128);
        const double degrees =
            std::atan2(double(run.info.slant.y) / ydpi, double(run.info.slant.x) / xdpi) * 180 / kPi;
        EXPECT_NEAR(degrees, 2.5, 0.1) << xdpi << "x" << ydpi;
        // Corner 3 is the upper-left one of a page falling to the right. The
        // edge lines rest on the outermost profile points, which lie up to
        // about half a millimetre out on this belt, as with square pixels;
        // the window shift left unscaled would add another millimetre.
        const double dx = (run.info.corner[3].x - scene.truth.leftTop.x) * 25.4 / xdpi;
        const double dy = (run.info.corner[3].y - scene.truth.leftTop.y) * 25.4 / ydpi;
        EXPECT_LT(std::hypot(dx, dy), 0.8) << xdpi << "x" << ydpi;
    }
}

TEST(SimplexEngine, ImplausibleResultsFallBack) {
    geotest::SceneSetup setup;
    setup.skewDegrees = 1.5;
    geotest::Scene scene = geotest::makeScene(setup);
    Gray page = fromScene(scene);
    // The margins around the sheet as the data source knows them: the checks
    // after the length check run only for a sheet about as long as expected.
    Option fallback{};
    fallback.topMargin = int32_t(setup.topMm * 200 / 25.4);
    fallback.lengthMargin = int32_t(setup.bottomMm * 200 / 25.4);
    fallback.leftMargin = 5;
    fallback.rightMargin = 5;
    const auto isFallback = [&](const EngineRun& run) {
        return run.info.slant.x == 1 && run.info.slant.y == 0 && run.info.rect.left == 5 &&
               run.info.rect.upper == fallback.topMargin && run.info.rect.right == page.width - 5 &&
               run.info.rect.lower == run.engine.searchedLines();
    };
    EXPECT_FALSE(isFallback(EngineRun(page, detectorOption(true), 128, fallback)));

    // A sheet longer than what was scanned.
    Option tooLong = fallback;
    tooLong.paperLength = page.height;
    EXPECT_TRUE(isFallback(EngineRun(page, detectorOption(true), 128, tooLong)));

    // The leading edge missed the sensor's position by more than 10 mm.
    Option sensor = detectorOption(true);
    sensor.sensorPos[0] = sensor.sensorPos[1] = {page.width / 2, page.height / 2};
    EXPECT_TRUE(isFallback(EngineRun(page, sensor, 128, fallback)));
    // ... or met it.
    const int32_t edge = int32_t(std::lround((scene.truth.leftTop.y + scene.truth.rightTop.y) / 2));
    sensor.sensorPos[0] = sensor.sensorPos[1] = {page.width / 2, edge};
    EXPECT_FALSE(isFallback(EngineRun(page, sensor, 128, fallback)));
}

TEST(SimplexEngine, RefusesWhatItCannotSearch) {
    CDetectSize3 engine;
    Option o = detectorOption(true);
    CImg::tagIMGSET shape{nullptr, 100, 100, 0, 200, 200, 8, 0};
    o.size = 75;
    EXPECT_EQ(engine.Initialize(shape, o), int32_t(0x80000003u));
    o.size = CDetectSize3::kOptionSize;
    shape.ydpi = 0;
    EXPECT_EQ(engine.Initialize(shape, o), int32_t(0x80000003u));
    shape.ydpi = 200;
    shape.bpp = 1;
    EXPECT_EQ(engine.Initialize(shape, o), int32_t(0x80000003u));
    shape.bpp = 8;
    shape.width = 0;
    EXPECT_EQ(engine.Initialize(shape, o), int32_t(0x80000002u));

    // A band of another width or with lines shorter than the page's is skipped.
    shape.width = 100;
    ASSERT_EQ(engine.Initialize(shape, o), 0);
    std::vector<uint8_t> px(100 * 50, 0);
    CImg::tagIMGSET narrow{px.data(), 50, 100, 50, 200, 200, 8, 0};
    engine.first(narrow);
    CImg::tagIMGSET shortLines{px.data(), 100, 50, 60, 200, 200, 8, 0};
    engine.mid(shortLines);
    EXPECT_EQ(engine.searchedLines(), 0);
}

// A light belt as many scanners have it: streaks down the belt, the paper
// only nine levels above it, and a lead-edge shadow whose darkest line (190
// at a depth of 50) stays far above the shadow search's dark level of 100;
// partly along the edge or not there at all.
qxsim::BeltLook lightBelt(double shadowDepth, double from = 0, double to = 1) {
    qxsim::BeltLook look;
    look.beltLevel = 240;
    look.beltStreaks = 2.5;
    look.paperAboveBelt = 9;
    look.leadShadowDepth = shadowDepth;
    look.leadShadowCoreMm = 0.2;
    look.leadShadowMm = 0.45;
    look.trailShadowDepth = shadowDepth > 0 ? 35 : 0;
    look.leadShadowFrom = from;
    look.leadShadowTo = to;
    return look;
}

TEST(SimplexEngine, LightBeltSheetsAreFoundByTheirLevel) {
    // Pinned pages of the accuracy report's faint, partial and missing
    // shadows, which the shadow search alone takes at their first line of
    // text: the slant within 0.05 degree and every corner within 1 mm (the
    // report's p95 is under 0.3 mm; the sub-cell edge estimate is biased by
    // up to half a cell, 0.17 mm, by the soft shadows).
    struct Case {
        const char* name;
        qxsim::BeltLook look;
        double skew;
        int dpi;
    };
    const Case cases[] = {{"faint shadow", lightBelt(50), 3.5, 300},
                          {"faint shadow, turned the other way", lightBelt(50), -6, 200},
                          {"shadow along a third of the edge", lightBelt(80, 0.3, 0.6), -1.5, 300},
                          // Dark enough for the search there, content elsewhere.
                          {"deep shadow along a third of the edge", lightBelt(170, 0.35, 0.65), 2.5, 300},
                          {"no shadow at all", lightBelt(0), 2, 200}};
    for (const Case& c : cases) {
        geotest::SceneSetup setup;
        setup.look = c.look;
        setup.skewDegrees = c.skew;
        setup.xdpi = setup.ydpi = c.dpi;
        geotest::Scene scene = geotest::makeScene(setup);
        geotest::Kind13 k;
        ASSERT_EQ(k.detect(scene, 128), 0) << c.name;
        const auto& r = k.request;
        EXPECT_NEAR(geotest::slantDegrees(r.slantVector), c.skew, 0.05) << c.name;
        EXPECT_LT(geotest::worstCornerMm(scene, r.leftTop, r.rightTop, r.leftBottom, r.rightBottom), 1.0)
            << c.name;
        EXPECT_LT(geotest::cutIntoSheetMm(scene, r.leftTop, r.rightTop, r.leftBottom, r.rightBottom), 0.5)
            << c.name;

        Gray page = fromScene(scene);
        EngineRun run(page, detectorOption(true), 128);
        EXPECT_TRUE(run.engine.sidesFromLevel()) << c.name;
    }
}

TEST(SimplexEngine, StraightStreakOfTheBeltIsNoSide) {
    // A strip of belt at the paper's own level runs down the scan right of
    // a turned sheet, broken for 3 mm in every 8: in most rows it is the
    // first rise to paper seen from the right border, and its points make a
    // straighter line than the sheet's side between them. The side is the
    // one that leans as the other three do.
    geotest::SceneSetup setup;
    setup.look = lightBelt(50);
    setup.skewDegrees = 5;
    setup.rightMm = 20;
    geotest::Scene scene = geotest::makeScene(setup);
    const double rightmost = std::max(scene.truth.rightTop.x, scene.truth.rightBottom.x);
    const int from = int(rightmost + 5 / scene.mm(1)), to = from + int(3 / scene.mm(1));
    const double paperAbove = setup.look.paperAboveBelt;
    for (int y = 0; y < scene.scan.lines; ++y) {
        if (std::fmod(scene.mm(y), 8.0) >= 5)
            continue;
        for (int x = from; x < to; ++x) {
            uint8_t& px = scene.pixels[size_t(y) * size_t(scene.scan.width) + size_t(x)];
            px = uint8_t(std::min(255.0, px + paperAbove));
        }
    }
    Gray page = fromScene(scene);
    EngineRun run(page, detectorOption(true), 128);
    ASSERT_TRUE(run.engine.sidesFromLevel());
    EXPECT_FALSE(run.engine.sideAtScanBorder(CPaperLevelEdges::kRight));
    EXPECT_NEAR(geotest::slantDegrees(run.info.slant), 5, 0.05);
    const Kdi::tagPOINT* c = run.info.corner; // lower-left, lower-right, upper-right, upper-left
    EXPECT_LT(geotest::worstCornerMm(scene, c[3], c[2], c[0], c[1]), 1.0);
    EXPECT_LT(geotest::cutIntoSheetMm(scene, c[3], c[2], c[0], c[1]), 0.5);
}

TEST(SimplexEngine, ShadowLineStandsWhereTheLevelConfirmsIt) {
    // The belt of the other tests: a deep shadow line, found by the search;
    // and a sheet of the belt's own level, which leaves the level nothing.
    geotest::SceneSetup deep;
    deep.skewDegrees = 2;
    qxsim::BeltLook same = lightBelt(170);
    same.paperAboveBelt = 0;
    geotest::SceneSetup unseen = deep;
    unseen.look = same;
    for (const geotest::SceneSetup& setup : {deep, unseen}) {
        geotest::Scene scene = geotest::makeScene(setup);
        Gray page = fromScene(scene);
        EngineRun run(page, detectorOption(true), 128);
        EXPECT_EQ(run.engine.fallback(), 0);
        EXPECT_NEAR(geotest::slantDegrees(run.info.slant), 2, 0.1);
        // Belt above the deep line and paper below it confirm the line
        // without the whole outline; a sheet of the belt's level cannot.
        EXPECT_EQ(run.engine.outlineAsked(), &setup == &unseen);
    }
}

TEST(SimplexEngine, SideOutsideTheScanIsNotCropped) {
    // The sheet runs past the scan's right border: its right side is the
    // border, the other three sides and the slant are the sheet's.
    geotest::SceneSetup setup;
    setup.look = lightBelt(50);
    setup.skewDegrees = 1;
    setup.rightMm = -10;
    geotest::Scene scene = geotest::makeScene(setup);
    Gray page = fromScene(scene);
    EngineRun run(page, detectorOption(true), 128);
    ASSERT_TRUE(run.engine.sidesFromLevel());
    EXPECT_TRUE(run.engine.sideAtScanBorder(CPaperLevelEdges::kRight));
    EXPECT_FALSE(run.engine.sideAtScanBorder(CPaperLevelEdges::kTop));
    EXPECT_FALSE(run.engine.sideAtScanBorder(CPaperLevelEdges::kLeft));
    EXPECT_NEAR(geotest::slantDegrees(run.info.slant), 1, 0.05);
    EXPECT_EQ(run.info.rect.right, page.width);
    // Corner 3 is the upper-left one of a page falling to the right.
    EXPECT_LT(scene.mm(std::hypot(run.info.corner[3].x - scene.truth.leftTop.x,
                                  run.info.corner[3].y - scene.truth.leftTop.y)),
              1.0);
}

} // namespace
