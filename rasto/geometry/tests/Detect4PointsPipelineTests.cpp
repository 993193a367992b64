// A one-sided page on the belt through the scanner model's pipeline with
// four-point detection on: the raw JPEG stream in bands, the corners in the
// data source's record, and the page cropped to the found rectangle.

#include "GeometryScenes.h"
#include "JpegStreamBuilder.h"
#include "PipelineFixture.h"
#include "pipeline/RastoQXT72.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace pipeline_test;

geotest::SceneSetup turned(double skew) {
    geotest::SceneSetup setup;
    setup.skewDegrees = skew;
    return setup;
}

struct Page {
    geotest::Scene scene;
    std::vector<uint8_t> stream;
    tagDETECT4POINTSINFO points{};
    tagFILTERSIMPLEXINFO info{};

    explicit Page(double skew) : Page(turned(skew)) {}
    explicit Page(const geotest::SceneSetup& setup) {
        scene = geotest::makeScene(setup);
        const qxsim::BeltScan& s = scene.scan;
        stream = qxsim::buildSimplexJpeg({scene.pixels.data(), s.width, s.lines, 0, 1, s.xdpi}, kQuality, 1);
        info = simplexInfo(s.width, s.lines, 1, s.xdpi);
        // As the data source fills it: the measured length and margins, no trimming.
        points.ulSize = kDetect4PointsInfoSize;
        const double top = std::min(scene.truth.leftTop.y, scene.truth.rightTop.y);
        const double bottom = std::max(scene.truth.leftBottom.y, scene.truth.rightBottom.y);
        points.Size = {0, int32_t(bottom - top)};
        points.lTopMargin = int32_t(top);
        points.lBottomMargin = int32_t(s.lines - bottom);
        info.SpecialFilterInfo.pDetect4PointsInfo = &points;
    }

    // The stream in bands through the band-wise entries.
    int filter(CImg& out) {
        std::vector<CImg> bands = rawBands(stream, 4, scene.scan.width, 1, scene.scan.xdpi);
        for (size_t i = 0; i < bands.size(); ++i) {
            const int r = i == 0                 ? FilterSimplexFirst(out, bands[i], &info)
                          : i + 1 < bands.size() ? FilterSimplexMiddle(out, bands[i], &info)
                                                 : FilterSimplexLast(out, bands[i], &info);
            if (r != kIPDone)
                return r;
        }
        return kIPDone;
    }
};

TEST(Detect4PointsPipeline, FindsTheSheetAndCropsThePageToIt) {
    Page page(-3);
    CImg out;
    ASSERT_EQ(page.filter(out), kIPDone);
    const tagDETECT4POINTSINFO& p = page.points;
    EXPECT_NEAR(geotest::slantDegrees(p.vectorSlant), -3, 0.05);
    EXPECT_LT(geotest::worstCornerMm(page.scene, p.LeftTop, p.RightTop, p.LeftBottom, p.RightBottom), 0.7);
    // Detection leaves the page as it was.
    EXPECT_EQ(info(out).lWidth, page.scene.scan.width);
    EXPECT_EQ(info(out).lHeight, page.scene.scan.lines);

    // With auto-size the page is cut to the found rectangle.
    Page cropped(-3);
    cropped.info.NormalFilterInfo.bAutoSize = 1;
    CImg small;
    ASSERT_EQ(cropped.filter(small), kIPDone);
    const Kdi::tagRECT& doc = cropped.points.rectDoc;
    EXPECT_EQ(info(small).lWidth, doc.right - doc.left);
    EXPECT_EQ(info(small).lHeight, doc.bottom - doc.top);
    EXPECT_EQ(std::memcmp(&cropped.points, &page.points, sizeof page.points), 0);
}

TEST(Detect4PointsPipeline, BeltStreakAtThePapersLevelIsNoSide) {
    // A bright belt whose streaks come within a level of the paper's, as the
    // scanner's stream brings it: coded, its noise is smoothed, and in many
    // rows the first rise from the scan's border to the paper's level is a
    // streak, on a line straight down the scan. Fitted as the sheet's side,
    // it turned these pages' outlines by 1.4 to 2.2 degrees
    // (corners up to 24 mm off). Pages of the accuracy report.
    struct Case {
        const char* name;
        double widthMm, lengthMm, skew;
        int dpi;
        double leftMm, topMm, rightMm, bottomMm;
        qxsim::BeltLook look;
        uint32_t seed;
    };
    // Levels and millimetres of the report's looks for these pages.
    const auto streaked = [](double belt, double noise, double streaks, double above, double paperNoise,
                             double shadow, double core, double falloff, double trail, double trailFalloff) {
        qxsim::BeltLook look;
        look.beltLevel = belt;
        look.beltNoise = noise;
        look.beltStreaks = streaks;
        look.paperAboveBelt = above;
        look.paperNoise = paperNoise;
        look.leadShadowDepth = shadow;
        look.leadShadowCoreMm = core;
        look.leadShadowMm = falloff;
        look.trailShadowDepth = trail;
        look.trailShadowCoreMm = 0.05;
        look.trailShadowMm = trailFalloff;
        return look;
    };
    qxsim::BeltLook partly =
        streaked(244.5926, 2.5578, 2.8300, 3.8443, 1.0506, 38.645, 0.1515, 0.3501, 41.723, 0.2357);
    partly.leadShadowFrom = 0.41875;
    partly.leadShadowTo = 0.80768;
    const qxsim::BeltLook bright =
        streaked(244.9253, 2.9361, 2.5246, 3.6540, 1.2753, 69.804, 0.1935, 0.3578, 38.226, 0.2425);
    qxsim::BeltLook unshaded = bright;
    unshaded.leadShadowDepth = unshaded.trailShadowDepth = 0;
    const Case cases[] = {
        {"A5, faint shadow", 148, 210, -8, 200, 5, 5, 12.757, 11.693, bright, 382},
        {"A5, no shadow", 148, 210, -8, 200, 5, 5, 12.757, 11.693, unshaded, 382},
        {"A4, faint shadow along part of the edge", 210, 297, 6, 300, 25, 9, 6.815, 10.113, partly, 222}};
    for (const Case& c : cases) {
        geotest::SceneSetup setup;
        setup.widthMm = c.widthMm;
        setup.lengthMm = c.lengthMm;
        setup.skewDegrees = c.skew;
        setup.xdpi = setup.ydpi = c.dpi;
        setup.leftMm = c.leftMm;
        setup.topMm = c.topMm;
        setup.rightMm = c.rightMm;
        setup.bottomMm = c.bottomMm;
        setup.align = 16;
        setup.look = c.look;
        setup.look.seed = setup.contentSeed = c.seed;
        Page page(setup);
        CImg out;
        ASSERT_EQ(page.filter(out), kIPDone) << c.name;
        const tagDETECT4POINTSINFO& p = page.points;
        EXPECT_NEAR(geotest::slantDegrees(p.vectorSlant), c.skew, 0.1) << c.name;
        EXPECT_LT(geotest::worstCornerMm(page.scene, p.LeftTop, p.RightTop, p.LeftBottom, p.RightBottom), 1.0)
            << c.name;
        EXPECT_LT(geotest::cutIntoSheetMm(page.scene, p.LeftTop, p.RightTop, p.LeftBottom, p.RightBottom),
                  0.5)
            << c.name;
    }
}

} // namespace

namespace {

// As the data source fills a side's record: the measured length and margins,
// no trimming.
tagDETECT4POINTSINFO measured(const geotest::Scene& scene) {
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoSize;
    const double top = std::min(scene.truth.leftTop.y, scene.truth.rightTop.y);
    const double bottom = std::max(scene.truth.leftBottom.y, scene.truth.rightBottom.y);
    points.Size = {0, int32_t(bottom - top)};
    points.lTopMargin = int32_t(std::max(top, 0.0));
    points.lBottomMargin = int32_t(scene.scan.lines - bottom);
    return points;
}

TEST(Detect4PointsPipeline, FindsBothSidesOfATwoSidedPage) {
    setOffset(-8500);
    geotest::SceneSetup setup;
    setup.skewDegrees = 2;
    setup.topMm = 14;
    setup.align = 16;
    geotest::DuplexScene scene = geotest::makeDuplexScene(setup);
    const int32_t w = scene.front.scan.width, h = scene.front.scan.lines, dpi = scene.front.scan.xdpi;
    ASSERT_EQ(scene.offsetLines, getOffset(dpi));
    const std::vector<uint8_t> stream = qxsim::buildDuplexJpeg(
        {scene.front.pixels.data(), w, h, 0, 1, dpi}, {scene.back.pixels.data(), w, h, 0, 1, dpi}, kQuality);
    ASSERT_FALSE(stream.empty());
    tagDETECT4POINTSINFO front = measured(scene.front), back = measured(scene.back);
    tagFILTERDUPLEXINFO d = duplexInfo(w, h, h + scene.offsetLines, 1, dpi);
    d.FrontSpecialFilterInfo.pDetect4PointsInfo = &front;
    d.BackSpecialFilterInfo.pDetect4PointsInfo = &back;

    std::vector<CImg> bands = rawBands(stream, 5, 2 * w, 1, dpi);
    CImg outFront, outBack;
    for (size_t i = 0; i < bands.size(); ++i) {
        const int r = i == 0                 ? FilterDuplexFirst(outFront, outBack, bands[i], &d)
                      : i + 1 < bands.size() ? FilterDuplexMiddle(outFront, outBack, bands[i], &d)
                                             : FilterDuplexLast(outFront, outBack, bands[i], &d);
        ASSERT_EQ(r, kIPDone) << "band " << i;
    }
    // The front loses the lines between the sensors, and its corners with it.
    EXPECT_NEAR(geotest::slantDegrees(front.vectorSlant), 2, 0.15);
    EXPECT_NEAR(geotest::slantDegrees(back.vectorSlant), -2, 0.15);
    EXPECT_LT(geotest::worstCornerMm(scene.front, front.LeftTop, front.RightTop, front.LeftBottom,
                                     front.RightBottom, -scene.offsetLines),
              0.8);
    EXPECT_LT(
        geotest::worstCornerMm(scene.back, back.LeftTop, back.RightTop, back.LeftBottom, back.RightBottom),
        0.8);
    EXPECT_EQ(info(outFront).lHeight, h + scene.offsetLines);
    EXPECT_EQ(info(outBack).lHeight, h + scene.offsetLines);
}

} // namespace
