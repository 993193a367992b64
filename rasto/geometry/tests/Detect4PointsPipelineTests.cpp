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
