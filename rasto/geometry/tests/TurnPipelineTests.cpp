// The turning stages in the scanner model's pipeline: a skewed sheet on the
// belt deskewed by its found corners, a quarter turn asked by the data
// source, a sheet fed the other way round, and a folio page joined from its
// two sides. Each result equals the stage run alone on the plain page.

#include "GeometryScenes.h"
#include "JpegStreamBuilder.h"
#include "PipelineFixture.h"
#include "geometry/CorrectUnusualScanningDirection.h"
#include "geometry/Rotate90x.h"
#include "geometry/SkewCorrection.h"
#include "pipeline/RastoQXT72.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace pipeline_test;

// Runs one made-up belt scan through the simplex filter. The info record points at the points
// member of the same object, so a BeltPage has to stay where it was built: a copy would still
// point at the original's corners.
struct BeltPage {
    geotest::Scene scene;
    std::vector<uint8_t> stream;
    tagDETECT4POINTSINFO points{};
    tagFILTERSIMPLEXINFO info{};

    explicit BeltPage(double skew) {
        geotest::SceneSetup setup;
        setup.skewDegrees = skew;
        scene = geotest::makeScene(setup);
        const qxsim::BeltScan& s = scene.scan;
        stream = qxsim::buildSimplexJpeg({scene.pixels.data(), s.width, s.lines, 0, 1, s.xdpi}, kQuality, 1);
        info = simplexInfo(s.width, s.lines, 1, s.xdpi);
        points.ulSize = kDetect4PointsInfoSize;
        info.SpecialFilterInfo.pDetect4PointsInfo = &points;
    }

    // Four bands go in as First, Middle, Middle, Last. The first result other than kIPDone ends
    // the run, and later bands are not fed.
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

// The geometry checks come first because the byte count for memcmp is taken from the first image
// alone. Whole rows are compared, padding up to lSync included.
bool samePixels(CImg& a, CImg& b) {
    const Kdi::tagIMAGEINFO &x = info(a), &y = info(b);
    return x.lWidth == y.lWidth && x.lHeight == y.lHeight && x.lSync == y.lSync && x.lSpp == y.lSpp &&
           std::memcmp(x.pImg, y.pImg, size_t(x.lSync) * x.lHeight) == 0;
}

TEST(TurnPipeline, DeskewStraightensTheFoundSheet) {
    BeltPage plain(-3);
    CImg page;
    ASSERT_EQ(plain.filter(page), kIPDone);

    BeltPage deskewed(-3);
    deskewed.info.NormalFilterInfo.bSkewCorrection = 1;
    deskewed.info.NormalFilterInfo.bAutoSize = 1;
    CImg out;
    ASSERT_EQ(deskewed.filter(out), kIPDone);
    // An A6 sheet at 200 dpi, found to a few pixels.
    EXPECT_NEAR(info(out).lWidth, 105 * 200 / 25.4, 4);
    // At 200 dpi 105 by 148 mm is about 826.8 by 1165.4 pixels, so widths 823 to 830 and heights
    // 1162 to 1169 pass.
    EXPECT_NEAR(info(out).lHeight, 148 * 200 / 25.4, 4);

    // The lone stage gets the corners and slant that the pipeline run left in its own record, so
    // both work from the same detection and the pixels can match exactly.
    const tagDETECT4POINTSINFO& p = deskewed.points;
    Kdi::Rasto::tagSKEWCORRECTIONINFO alone{
        p.LeftTop, p.RightTop, p.LeftBottom, p.RightBottom, p.vectorSlant, 0, 0, 1, 0, nullptr, 0, 0};
    Kdi::Rasto::CSkewCorrection stage;
    ASSERT_EQ(stage.IPInterface(page, &alone), kIPDone);
    EXPECT_TRUE(samePixels(out, page));
}

TEST(TurnPipeline, QuarterTurnAskedByTheDataSource) {
    BeltPage plain(0);
    CImg page;
    ASSERT_EQ(plain.filter(page), kIPDone);
    BeltPage turned(0);
    // One record serves both the pipeline and the lone stage, so the test need not know which way
    // 270 turns. It is held by pointer and has to outlive the filter call.
    tagROTATE90XINFO quarter{kRotate90xInfoSize, 270};
    turned.info.NormalFilterInfo.pRotate90xInfo = &quarter;
    CImg out;
    ASSERT_EQ(turned.filter(out), kIPDone);
    EXPECT_EQ(info(out).lWidth, plain.scene.scan.lines);
    Kdi::Rasto::CRotate90x stage;
    ASSERT_EQ(stage.IPInterface(page, &quarter), kIPDone);
    EXPECT_TRUE(samePixels(out, page));
}

TEST(TurnPipeline, SheetFedTheOtherWayRoundIsTurnedWithItsCorners) {
    BeltPage plain(2);
    CImg page;
    ASSERT_EQ(plain.filter(page), kIPDone);
    const int32_t W = info(page).lWidth, H = info(page).lHeight;

    BeltPage reversed(2);
    tagFEEDINGDIRECTIONINFO feed{kFeedingDirectionInfoSize, kFeedingTurned, 0, 0, 0};
    reversed.info.SpecialFilterInfo.pFeedingDirectionInfo = &feed;
    CImg out;
    ASSERT_EQ(reversed.filter(out), kIPDone);
    Kdi::Rasto::CRotate90x half;
    tagROTATE90XINFO by180{kRotate90xInfoSize, 180};
    ASSERT_EQ(half.IPInterface(page, &by180), kIPDone);
    EXPECT_TRUE(samePixels(out, page));
    // The corners were found on the page as scanned (the detector knows the
    // feed, so a pixel may differ), then moved with the turn.
    EXPECT_NEAR(reversed.points.RightBottom.x, W - plain.points.LeftTop.x, 2);
    // A half turn sends a point (x, y) to (W - x, H - y), so the old left top corner is expected
    // as the new right bottom one.
    EXPECT_NEAR(reversed.points.RightBottom.y, H - plain.points.LeftTop.y, 2);
}

TEST(TurnPipeline, FolioPageJoinsFrontAndBack) {
    constexpr int32_t W = 32, H = 160;
    const std::vector<uint8_t> f = sidePixels(W, H, 1, 1), b = sidePixels(W, H, 1, 2);
    const std::vector<uint8_t> stream =
        qxsim::buildDuplexJpeg({f.data(), W, H, 0, 1, 300}, {b.data(), W, H, 0, 1, 300}, kQuality);
    setOffset(-8500);
    CImg sides[2];
    tagFILTERDUPLEXINFO plain = duplexInfo(W, H, H - 100, 1);
    CImg raw = rawImage(stream, 2 * W, 1, 300);
    ASSERT_EQ(FilterDuplex(sides[0], sides[1], raw, &plain), kIPDone);

    tagFILTERDUPLEXINFO folio = duplexInfo(W, H, H - 100, 1);
    folio.bFolio = 1;
    CImg joined, none;
    // A second raw image is built so that nothing the first run did to its input can reach the
    // folio run.
    CImg raw2 = rawImage(stream, 2 * W, 1, 300);
    ASSERT_EQ(FilterDuplex(joined, none, raw2, &folio), kIPDone);
    EXPECT_TRUE(none.isNull()) << "the joined page replaces both sides";
    // These two checks are fatal because the loop below reads 2 * W bytes from each joined row and
    // takes its row count from the joined page.
    ASSERT_EQ(info(joined).lWidth, 2 * W);
    ASSERT_EQ(info(joined).lHeight, info(sides[0]).lHeight);
    // Rows are compared one by one because each image steps by its own lSync; the W samples of a
    // side count, not the padding.
    for (int32_t y = 0; y < info(joined).lHeight; ++y) {
        const uint8_t* line = info(joined).pImg + size_t(y) * info(joined).lSync;
        EXPECT_EQ(std::memcmp(line, info(sides[0]).pImg + size_t(y) * info(sides[0]).lSync, W), 0) << y;
        EXPECT_EQ(std::memcmp(line + W, info(sides[1]).pImg + size_t(y) * info(sides[1]).lSync, W), 0) << y;
    }
}

} // namespace
