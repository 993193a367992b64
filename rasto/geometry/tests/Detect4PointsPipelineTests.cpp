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

struct Page {
    geotest::Scene scene;
    std::vector<uint8_t> stream;
    tagDETECT4POINTSINFO points{};
    tagFILTERSIMPLEXINFO info{};

    explicit Page(double skew) {
        geotest::SceneSetup setup;
        setup.skewDegrees = skew;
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
