// Documents in a carrier sheet: the black-belt window and its counting, the
// helpers that turn corners back, overlap a turned rectangle, scale a slant
// and reduce a resolution, and a rendered folder with a document inside
// through kind 13 as the two-sided four-point stage asks for it.

#include "GeometryScenes.h"
#include "frame/Img.h"
#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/OneRadiateCarrierSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Record = tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO;

// The record the two-sided four-point stage builds in carrier-sheet mode.
Record stageRecord() {
    Record r{};
    r.cbsize = kOneRadiateExCarrierSheetInfoSize;
    r.dwTag = 1;
    r.th_br[0] = r.th_br[1] = 0x505050;
    r.len_belt = 9700;
    r.len_ignore = 1000;
    r.dwTh_black = 0x8000;
    r.SheetSize = {216000, 332000};
    r.SheetMargin[0] = 11000;
    r.SheetMargin[1] = r.SheetMargin[2] = r.SheetMargin[3] = 400;
    return r;
}

TEST(CarrierSheet, BeltWindowAndTheBlackCount) {
    // 300 dpi: the belt is 114 rows, 11 of them ignored, so 103 rows are
    // looked at from 11 rows below the top corners.
    const int w = 200, h = 300;
    std::vector<uint8_t> px(size_t(w) * h, 230);
    tagKDIIMAGEINFO page{Kdi::kImageInfoSize, px.data(), 0, 0, w,   h,  w,
                         uint32_t(px.size()), 8,         1, 0, 300, 300};
    const Record r = stageRecord();
    // Black rows 20 .. 20 + black - 1 under corners at line 9.
    const auto count = [&](int black) {
        std::fill(px.begin(), px.end(), 230);
        std::fill(px.begin() + 20 * w, px.begin() + (20 + black) * w, 30);
        tagBELTCOUNT seen{};
        const bool found = FindBlackBelt(&page, {20, 9}, {180, 9}, {1, 0}, &r, true, 0, &seen);
        EXPECT_EQ(seen.rows, 103);
        EXPECT_EQ(seen.firstLine, 20);
        // Columns from 1 mm inside each corner.
        EXPECT_EQ(seen.total, 103 * (180 - 11 - (20 + 11)));
        return std::make_pair(found, seen.black);
    };
    // Exactly three quarters (77 of 103) adds nothing; one row more counts.
    EXPECT_EQ(count(77).second, 0);
    EXPECT_EQ(count(78).second, 78 * 138);
    EXPECT_TRUE(count(78).first);
    // More than half of the examined pixels must be black.
    EXPECT_FALSE(count(51).first);
    EXPECT_TRUE(count(103).first);
    // On the front a negative sensor offset moves the window down by it.
    tagBELTCOUNT seen{};
    FindBlackBelt(&page, {20, 9}, {180, 9}, {1, 0}, &r, true, -5, &seen);
    EXPECT_EQ(seen.firstLine, 25);
    FindBlackBelt(&page, {20, 9}, {180, 9}, {1, 0}, &r, false, -5, &seen);
    EXPECT_EQ(seen.firstLine, 20);
    // A corner left of the page reads nothing left of the lines.
    FindBlackBelt(&page, {-50, 9}, {180, 9}, {1, 0}, &r, true, 0, &seen);
    EXPECT_EQ(seen.total, 103 * 169);
    EXPECT_FALSE(FindBlackBelt(nullptr, {20, 9}, {180, 9}, {1, 0}, &r, true, 0));
}

TEST(CarrierSheet, CornersTurnedBackAndTheOverlapOfATurnedRectangle) {
    // No slant: nothing moves.
    Kdi::tagPOINT c[4] = {{10, 10}, {10, 90}, {50, 10}, {50, 90}};
    TurnCorners(c, {1000, 0});
    EXPECT_EQ(c[1].y, 90);
    // Turned by 45 degrees, the corners are named again by their places.
    Kdi::tagPOINT q[4] = {{0, 0}, {0, 100}, {200, 0}, {200, 100}};
    TurnCorners(q, {1000, 1000});
    EXPECT_LT(q[0].x, q[2].x);
    EXPECT_LT(q[1].x, q[3].x);
    EXPECT_LT(std::max(q[0].y, q[2].y), std::min(q[1].y, q[3].y));
    EXPECT_EQ(q[0].x, -70);
    EXPECT_EQ(q[0].y, 70);
    // The rectangle turned by 45 degrees against itself turned: all of it.
    const Kdi::tagRECT whole = OverlapRectangle({0, 0, 200, 100}, {1000, 1000}, q);
    int32_t minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (const auto& p : q) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(whole.left, minX, 1);
    EXPECT_NEAR(whole.right, maxX, 1);
    EXPECT_NEAR(whole.top, minY, 1);
    EXPECT_NEAR(whole.bottom, maxY, 1);
    // An upright square over a 45-degree diamond: the overlap is bounded by both.
    const Kdi::tagPOINT diamond[4] = {{0, 50}, {50, 100}, {50, 0}, {100, 50}};
    const Kdi::tagRECT part = OverlapRectangle({50, 0, 150, 100}, {1000, 0}, diamond);
    EXPECT_EQ(part.left, 50);
    EXPECT_EQ(part.right, 100);
    EXPECT_EQ(part.top, 0);
    EXPECT_EQ(part.bottom, 100);
}

TEST(CarrierSheet, SlantScaledToALength) {
    // Straight: 332 mm at 300 dpi is 3921 lines, written as (0, length).
    const Kdi::tagPOINT straight = SlantScaledToLength({2480, 0}, 300, 300, 332000);
    EXPECT_EQ(straight.x, 0);
    EXPECT_EQ(straight.y, 3921);
    // Turned: the length along the slant.
    const Kdi::tagPOINT turned = SlantScaledToLength({1000, 100}, 300, 300, 100000);
    EXPECT_NEAR(std::hypot(turned.x, turned.y), 1181, 1);
    EXPECT_NEAR(double(turned.y) / turned.x, 0.1, 0.001);
    // Non-square pixels: measured at the smaller resolution, given back in pixels.
    const Kdi::tagPOINT tall = SlantScaledToLength({600, 0}, 600, 300, 100000);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 1181);
}

TEST(CarrierSheet, ReducedResolutionKeepsTheBrightness) {
    CWorkImage src;
    src.info = {Kdi::kImageInfoSize, nullptr, 0, 0, 600, 4, 0, 0, 8, 1, 0, 600, 300};
    ASSERT_EQ(src.alloc(200), 0);
    CWorkImage dst;
    // Area averaging divides exactly: a plain 200 stays 200 (an integer
    // factor of 3 for 600 to 300 dpi would make it 12 % darker).
    ASSERT_EQ(ReduceResolution(src, dst, true, 300), 0);
    EXPECT_EQ(dst.info.lWidth, 300);
    EXPECT_EQ(dst.info.lXResolution, 300);
    EXPECT_TRUE(std::all_of(dst.pixels.begin(), dst.pixels.end(), [](uint8_t v) { return v == 200; }));
    // 300 to 200: every output pixel takes one and a half input pixels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 600; ++x)
            src.info.pImg[y * 600 + x] = x % 3 == 0 ? 0 : 255;
    src.info.lXResolution = 300;
    ASSERT_EQ(ReduceResolution(src, dst, true, 200), 0);
    EXPECT_EQ(dst.info.lWidth, 400);
    // Output pixel 0 takes input 0 whole and a third of input 1.
    EXPECT_EQ(dst.pixels[0], 85);
    EXPECT_EQ(dst.pixels[1], 255);
    CWorkImage rows;
    src.info.lYResolution = 300;
    EXPECT_EQ(ReduceResolution(src, rows, false, 100), 0);
    EXPECT_EQ(rows.info.lHeight, 1);
    EXPECT_EQ(ReduceResolution(src, rows, false, 50), 87); // no line left
}

// A folder centred in the scan with a document inside, seen by both sensors.
struct CarrierScene {
    qxsim::CarrierSheet front, back;
    qxsim::BeltScan scan;
    std::vector<uint8_t> frontPixels, backPixels;
    qxsim::SheetCorners truth;
    int offset = 0;
};

// The feeder guides the folder straight; the document lies turned inside it.
CarrierScene carrierScene(double skew, int dpi) {
    CarrierScene s;
    s.front.folder.widthMm = 216;
    // Longer than the inner area the record asks for below the belt.
    s.front.folder.lengthMm = 352;
    s.front.folder.content = qxsim::SheetContent::Blank;
    s.scan = qxsim::scanAround(s.front.folder, 8, 16, 8, 10, dpi, dpi);
    qxsim::SheetOnBelt& document = s.front.document;
    document.widthMm = 148;
    document.lengthMm = 210;
    document.skewDegrees = skew;
    document.content = qxsim::SheetContent::Text;
    document.centreXMm = s.front.folder.centreXMm - 216.0 / 2 + 34 + 148.0 / 2;
    document.centreYMm = s.front.folder.centreYMm - 352.0 / 2 + 60 + 210.0 / 2;
    s.offset = qxsim::sensorOffsetLines(dpi);
    s.back = qxsim::backOf(s.front, s.scan, s.offset);
    qxsim::BeltLook look;
    look.leadShadowCoreMm = 0.4;
    s.frontPixels = qxsim::renderCarrierOnBelt(s.front, look, s.scan);
    s.backPixels = qxsim::renderCarrierOnBelt(s.back, qxsim::backLook(look), s.scan);
    s.truth = qxsim::sheetCorners(s.front.document, s.scan);
    return s;
}

struct CarrierRun {
    geotest::Kind13 k{1};
    Record records[2];
    int result = 0;
    int32_t step = -1;

    CarrierRun(CarrierScene& s, const Record& first, const Record& second, int count, bool whole) {
        records[0] = first;
        records[1] = second;
        k.scan.DuplexScan = 1;
        k.scan.bCarrierSheetMode = 1;
        k.scanner.duplex_offset = s.offset;
        k.setting.dwProcessFlag = 0x1C;
        k.setting.duplex_cs_edge_th[0] = k.setting.duplex_cs_edge_th[1] = 20;
        k.setting.duplex_cs_br_th[0] = k.setting.duplex_cs_br_th[1] = 130;
        std::fill_n(k.setting.revise_margin_front, 4, -1);
        std::fill_n(k.setting.revise_margin_back, 4, -1);
        k.setting.pCSInfo = records;
        k.setting.csinfo_count = count;
        const int32_t sync = s.scan.width;
        tagKDIIMAGEINFO shape{
            Kdi::kImageInfoSize, nullptr,    0, 0, s.scan.width, s.scan.lines, 0, 0, 8, 1, 0,
            s.scan.xdpi,         s.scan.ydpi};
        tagKDIIMAGEINFO front = shape, back = shape;
        front.pImg = s.frontPixels.data();
        back.pImg = s.backPixels.data();
        front.lSync = back.lSync = sync;
        front.tImageSize = back.tImageSize = uint32_t(s.frontPixels.size());
        k.scan.pImg = &back;
        CDetectSlantAndSize_OneRadiateEx detector;
        result = detector.InitProc(&shape, &k.request);
        if (result == 0 && whole) {
            result = detector.PageProc(&front, &k.request);
        } else if (result == 0) {
            result = detector.FirstProc(&front, &k.request);
            tagKDIIMAGEINFO none{};
            k.scan.pImg = &none;
            if (result == 0)
                result = detector.LastProc(&none, &k.request);
            if (result == 0)
                result = detector.ResultProc(nullptr, &k.request);
        }
        step = detector.carrierStep();
    }
};

TEST(CarrierSheet, DocumentInsideTheFolderIsMappedBackIntoThePage) {
    CarrierScene s = carrierScene(2, 150);
    CarrierRun run(s, stageRecord(), stageRecord(), 1, true);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.step, 1);
    const auto& q = run.k.request;
    // The front loses the lines between the sensors. The back is cut out
    // where the front's folder lies, mirrored: within 2 mm (12 pixels).
    const double shift = -s.offset;
    const auto off = [&](Kdi::tagPOINT p, qxsim::ScenePoint t) {
        return std::hypot(p.x - t.x, p.y - (t.y - shift)) * 25.4 / s.scan.xdpi;
    };
    EXPECT_LT(off(q.leftTop, s.truth.leftTop), 2.0);
    EXPECT_LT(off(q.rightTop, s.truth.rightTop), 2.0);
    EXPECT_LT(off(q.leftBottom, s.truth.leftBottom), 2.0);
    EXPECT_LT(off(q.rightBottom, s.truth.rightBottom), 2.0);
}

TEST(CarrierSheet, RecordsAndBandsDecideWhetherTheFolderIsLookedFor) {
    CarrierScene s = carrierScene(-1.5, 150);
    // A record of tag 2 asks for nothing and is skipped; the next one's belt is found.
    Record skipped = stageRecord();
    skipped.dwTag = 2;
    EXPECT_EQ(CarrierRun(s, skipped, stageRecord(), 2, true).step, 1);
    // No belt as dark as that: no folder, the folder's own outline stays.
    Record pale = stageRecord();
    pale.th_br[0] = pale.th_br[1] = 0x101010;
    CarrierRun none(s, pale, pale, 1, true);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.step, 0);
    // Tag 0 is taken without a look at the belt.
    Record untested = pale;
    untested.dwTag = 0;
    EXPECT_EQ(CarrierRun(s, untested, untested, 1, true).step, 1);
    // In bands the method is the plain two-sided one.
    CarrierRun bands(s, stageRecord(), stageRecord(), 1, false);
    EXPECT_EQ(bands.result, 0);
    EXPECT_EQ(bands.step, 0);
}

} // namespace
