// Text-slant measurement: tilted bars of text on 1-bit and gray pages, blank
// and one-line pages, refused requests, the halving table, and the rotator's
// page call measuring the slant of a cut-out document.

#include "filters/KdiIp/BinalizeHandle.h"
#include "geometry/KdiIp/DetectTextSlant.h"
#include "geometry/KdiIp/RotateImage.h"
#include "geometry/tests/RasterPage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geotest::RasterPage;

// Black bars 3 pixels high every 40 lines, moving one row per d pixels
// (down for d > 0, up for d < 0), drawn without resampling.
RasterPage textBars(int32_t width, int32_t height, int32_t d) {
    RasterPage page(width, height, 1, 1);
    for (int32_t y0 = 20; y0 < height - 20; y0 += 40)
        for (int32_t x = 10; x < width - 10; ++x) {
            const int32_t y = y0 + (d > 0 ? x / d : -(x / -d));
            for (int32_t k = 0; k < 3; ++k)
                if (y + k >= 0 && y + k < height)
                    page.bytes[size_t(y + k) * page.info.lSync + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return page;
}

// A gray page of dark bars along a line of the given angle.
RasterPage grayBars(int32_t width, int32_t height, double angle) {
    RasterPage page(width, height, 1);
    page.fill(235);
    const double t = std::tan(angle);
    for (int32_t y0 = 30; y0 < height - 30; y0 += 36)
        for (int32_t x = 20; x < width - 20; ++x) {
            const int32_t y = y0 + int32_t(std::floor(x * t));
            for (int32_t k = 0; k < 4; ++k)
                if (y + k >= 0 && y + k < height)
                    page.at(x, y + k)[0] = 25;
        }
    return page;
}

tagBINFUNCINFO sliceRequest(int32_t level) {
    tagBINFUNCINFO b{};
    b.ulSize = kBinFuncInfoSize;
    b.lMethod = kBinSlice;
    b.lSliceLevel = level;
    b.lCurSliceLevel = level;
    return b;
}

TEST(TextSlant, FindsTheSlopeOfTiltedTextLines) {
    struct Case {
        int32_t d;
        double angle;
    } const cases[] = {{57, std::atan(1.0 / 57)}, {-57, -std::atan(1.0 / 57)}, {144, std::atan(1.0 / 144)}};
    for (const Case& c : cases) {
        RasterPage page = textBars(800, 600, c.d);
        tagDETECTTEXTSLANTINFO info{kDetectTextSlantInfoSize, nullptr, 0, 99.0};
        ASSERT_EQ(DetectTextSlant(&page.info, &info), 0);
        EXPECT_NEAR(info.dAngle, c.angle, 1e-9) << c.d;
    }
}

TEST(TextSlant, BlankAndOneLinePagesGiveNoAngle) {
    RasterPage blank(400, 300, 1, 1);
    tagDETECTTEXTSLANTINFO info{kDetectTextSlantInfoSize, nullptr, 0, 5.0};
    ASSERT_EQ(DetectTextSlant(&blank.info, &info), 0);
    EXPECT_EQ(info.dAngle, 0.0);
    ACCURACYINFO best;
    EXPECT_TRUE(text_slant::GetMaxAccuracy(blank.info, best));
    EXPECT_EQ(best.slope, kHorizontalSlope);

    // One line: no differences, an accuracy that is not a number, yet content.
    RasterPage line(400, 1, 1, 1);
    line.fill(0xFF);
    ACCURACYINFO lineBest;
    EXPECT_TRUE(std::isnan(text_slant::GetAccuracy<1>(line.info, kHorizontalSlope)));
    EXPECT_FALSE(text_slant::GetMaxAccuracy(line.info, lineBest));
    ASSERT_EQ(DetectTextSlant(&line.info, &info), 0);
    EXPECT_EQ(info.dAngle, 0.0);
}

TEST(TextSlant, RefusesShortRequestsAndMissingBinarisation) {
    RasterPage bits = textBars(200, 200, 57);
    RasterPage gray = grayBars(200, 200, 0.01);
    tagDETECTTEXTSLANTINFO info{23, nullptr, 0, 0.0};
    EXPECT_EQ(DetectTextSlant(&bits.info, &info), kTextSlantBadParameter);
    EXPECT_EQ(DetectTextSlant(&bits.info, nullptr), kTextSlantBadParameter);
    info.ulSize = kDetectTextSlantInfoSize;
    EXPECT_EQ(DetectTextSlant(&gray.info, &info), kTextSlantBadParameter);
    EXPECT_EQ(DetectTextSlant(&bits.info, &info), 0); // 1 bit needs no binariser
}

TEST(TextSlant, GrayAndColourPagesAreBinarisedFirst) {
    const double angle = std::atan(1.0 / 57);
    RasterPage gray = grayBars(900, 700, angle);
    tagBINFUNCINFO bin = sliceRequest(128);
    tagDETECTTEXTSLANTINFO info{kDetectTextSlantInfoSize, &bin, 0, 0.0};
    ASSERT_EQ(DetectTextSlant(&gray.info, &info), 0);
    EXPECT_NEAR(info.dAngle, angle, 0.003);
    EXPECT_EQ(bin.hBinalize, nullptr); // the binariser made for the call is gone

    RasterPage colour(900, 700, 3);
    for (int32_t y = 0; y < 700; ++y)
        for (int32_t x = 0; x < 900; ++x)
            std::fill_n(colour.at(x, y), 3, gray.at(x, y)[0]);
    tagBINFUNCINFO bin2 = sliceRequest(128);
    tagDETECTTEXTSLANTINFO info2{kDetectTextSlantInfoSize, &bin2, 0, 0.0};
    ASSERT_EQ(DetectTextSlant(&colour.info, &info2), 0);
    EXPECT_DOUBLE_EQ(info2.dAngle, info.dAngle);
}

TEST(TextSlant, HalvingKeepsEverySecondPixelOfEverySecondLine) {
    EXPECT_EQ(text_slant::HalveLineTable(0xAA), 0x0F); // bits 7, 5, 3, 1
    EXPECT_EQ(text_slant::HalveLineTable(0x55), 0x00);
    EXPECT_EQ(text_slant::HalveLineTable(0x80), 0x08);
    // 24 pixels become 12: one whole byte and one with four pixels up top.
    RasterPage src(24, 2, 1, 1), dst(12, 1, 1, 1);
    src.bytes[0] = 0xAA;
    src.bytes[1] = 0x80;
    src.bytes[2] = 0xFF;
    ASSERT_EQ(text_slant::HalveResolution(&dst.info, &src.info), 0);
    EXPECT_EQ(dst.bytes[0], 0xF8);
    EXPECT_EQ(dst.bytes[1], 0xF0);
    RasterPage gray(24, 2, 1);
    EXPECT_EQ(text_slant::HalveResolution(&dst.info, &gray.info), -1);

    // A 600 dpi page halved to 300 dpi still shows its slant.
    RasterPage page = textBars(1200, 900, 57);
    page.setResolution(600);
    tagDETECTTEXTSLANTINFO info{kDetectTextSlantInfoSize, nullptr, 300, 0.0};
    ASSERT_EQ(DetectTextSlant(&page.info, &info), 0);
    EXPECT_NEAR(info.dAngle, std::atan(1.0 / 57), 0.003);
}

TEST(TextSlant, ThePageCallMeasuresTheTextOfTheCutOut) {
    // An upright document on a 300 dpi scan whose text is tilted by about a degree.
    const double angle = std::atan(1.0 / 57);
    RasterPage scan = grayBars(1300, 1100, angle);
    tagBINFUNCINFO bin = sliceRequest(128);
    tagDETECTTEXTSLANTINFO slant{kDetectTextSlantInfoSize, &bin, 150, 0.0};
    tagROTATEINFO r{};
    r.ulSize = kRotateInfoSize;
    r.ptLeftTop = {10, 10};
    r.ptRightTop = {1290, 10};
    r.ptLeftBottom = {10, 1090};
    r.ptRightBottom = {1290, 1090};
    r.lBitsPerPixel = 8;
    r.lSrcWidth = 1300;
    r.bInterpolate = 1;
    r.bWholePage = 1;
    r.ulFlags = kRotateMeasureTextSlant;
    r.pTextSlantInfo = &slant;
    ASSERT_EQ(RotateImagePageAndDetectTextSlant(&scan.info, nullptr, &r), 0);
    EXPECT_NEAR(slant.dAngle, angle, 0.004);

    // With a destination the cut-out is turned by it: the bars come out level.
    GetRotateImagePaperSize(&r);
    RasterPage out(r.lDstWidth, r.lDstHeight, 1);
    ASSERT_EQ(RotateImagePageAndDetectTextSlant(&scan.info, &out.info, &r), 0);
    EXPECT_EQ(r.lSin, int32_t(std::sin(-slant.dAngle) * 1024));
    // A level bar darkens one row over most of the width.
    int32_t bestRow = 0;
    for (int32_t y = 0; y < out.info.lHeight; ++y) {
        int32_t dark = 0;
        for (int32_t x = 0; x < out.info.lWidth; ++x)
            dark += out.at(x, y)[0] < 128;
        bestRow = std::max(bestRow, dark);
    }
    EXPECT_GT(bestRow, out.info.lWidth * 8 / 10);
}

} // namespace
