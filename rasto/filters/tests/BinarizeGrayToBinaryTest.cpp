// The gray-to-binary stage and the model's threshold tables.
#include "filters/RastoQXTamrin/BinarizeTableBuilder.h"
#include "filters/RastoQXTamrin/GrayToBinary.h"
#include "filters/tests/TonePages.h"
#include "frame/Img.h"

#include <gtest/gtest.h>

#include <cstring>

using Kdi::Rasto::CGrayToBinary;
using Kdi::Rasto::CImg;
using Kdi::Rasto::tagGRAYTOBINARYINFO;
using Kdi::Rasto::QXT72::BinarizeTableBuilder;
using tone_test::infoOf;

namespace {

// An 8-bit page of w by h whose pixel x, y is value(x, y).
template <class F> CImg GrayPage(int32_t w, int32_t h, F value, int32_t spp = 1, int32_t res = 300) {
    CImg img;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(img.createImg(w, h, 8, spp, 0, res, res));
    Kdi::tagIMAGEINFO* i = img;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * spp; ++x)
            i->pImg[y * i->lSync + x] = static_cast<uint8_t>(value(x, y));
    return img;
}

CImg Ramp(int32_t w = 16, int32_t h = 4) {
    // The last column reaches exactly 255, and 16 columns rise in steps of 17. The width must be
    // above 1, or the division is by zero.
    return GrayPage(w, h, [w](int32_t x, int32_t) { return x * 255 / (w - 1); });
}

bool Black(CImg& img, int32_t x, int32_t y) {
    const auto& i = infoOf(img);
    return (i.pImg[y * i.lSync + x / 8] >> (7 - x % 8)) & 1;
}

} // namespace

TEST(BinarizeTables, ThresholdsFallWithBrightness) {
    // Pairs of brightness and expected threshold. A brighter setting lowers the threshold, so
    // fewer pixels turn black; 127 and 128 share 132, and the fall has reached its floor of 40 by
    // 253.
    const std::pair<unsigned char, unsigned char> points[] = {{0, 245},  {127, 132}, {128, 132}, {129, 130},
                                                              {252, 41}, {253, 40},  {255, 40}};
    for (const auto& [b, t] : points) {
        EXPECT_EQ(BinarizeTableBuilder::getThresholdTable(b), t) << int(b);
        EXPECT_EQ(BinarizeTableBuilder::getThresholdTableLUXII(b), t) << int(b);
    }
}

TEST(BinarizeGrayToBinary, SliceFollowsTheLowByteOfTheBrightness) {
    struct Case {
        uint32_t method, brightness, contrast;
        int32_t slice;
    };
    // Brightness 256 has a low byte of 0 and so gives 245, the same slice as brightness 0. The
    // last row differs from the first in method and contrast and ends at 123 instead of 132.
    const Case cases[] = {
        {0, 128, 0, 132}, {0, 0, 0, 245}, {1, 255, 0, 40}, {0, 256, 0, 245}, {8, 128, 128, 123},
    };
    for (const Case& c : cases) {
        CGrayToBinary stage;
        CImg page = Ramp(16, 16);
        tagGRAYTOBINARYINFO info{16, c.method, c.brightness, c.contrast};
        // Settings go in first and the band follows. No last call is made, so the request record
        // is read while the page is still open.
        ASSERT_EQ(stage.setInfoFirst(page, &info), 0);
        ASSERT_EQ(stage.IPFirst(page), 0);
        EXPECT_EQ(stage.binFuncInfo().lSliceLevel, c.slice) << c.brightness;
        // The binariser writes the slice it used back.
        EXPECT_EQ(stage.binFuncInfo().lCurSliceLevel, c.slice) << c.brightness;
        EXPECT_EQ(infoOf(page).lBps, 1);
    }
}

TEST(BinarizeGrayToBinary, FixedSliceOfAWholePage) {
    CGrayToBinary stage;
    CImg page = Ramp();
    tagGRAYTOBINARYINFO info{16, 0, 128, 0};
    ASSERT_EQ(stage.IPInterface(page, &info), 0);
    const auto& out = infoOf(page);
    EXPECT_EQ(out.lBps, 1);
    EXPECT_EQ(out.lSpp, 1);
    // Sixteen pixels at one bit each fill two bytes, so the line length shrinks along with the
    // depth.
    EXPECT_EQ(out.lSync, 2);
    EXPECT_EQ(out.lWidth, 16);
    // Ramp values 0, 17, ..., 255 against 132: pixels 0 to 7 are black.
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(Black(page, x, 3), x < 8) << x;
    // The single-call entry covers first to last band, so the binariser must be gone once it
    // returns.
    EXPECT_EQ(stage.binFuncInfo().hBinalize, nullptr);
    EXPECT_STREQ(stage.getName(), "GrayToBinary");
}

TEST(BinarizeGrayToBinary, DoublingKindDoublesThePage) {
    CGrayToBinary stage;
    // Left half black, right half white at 200 dpi. Size and resolution both double, which leaves
    // the printed size as it was.
    CImg page = GrayPage(
        100, 50, [](int32_t x, int32_t) { return x < 50 ? 0 : 255; }, 1, 200);
    tagGRAYTOBINARYINFO info{16, 13, 128, 0};
    ASSERT_EQ(stage.IPInterface(page, &info), 0);
    const auto& out = infoOf(page);
    EXPECT_EQ(out.lWidth, 200);
    EXPECT_EQ(out.lHeight, 100);
    EXPECT_EQ(out.lSync, 25);
    EXPECT_EQ(out.lXResolution, 400);
    EXPECT_EQ(out.lYResolution, 400);
    // Source columns 49 and 50 land on 98 to 99 and 100 to 101, so these two probes sit on either
    // side of the edge.
    EXPECT_TRUE(Black(page, 99, 99));
    EXPECT_FALSE(Black(page, 101, 0));
}

TEST(BinarizeGrayToBinary, BandsAgreeWithTheWholePage) {
    const auto value = [](int32_t x, int32_t y) { return (x * 7 + y * 13) % 256; };
    CGrayToBinary whole;
    CImg page = GrayPage(40, 30, value);
    tagGRAYTOBINARYINFO info{16, 1, 100, 0};
    ASSERT_EQ(whole.IPInterface(page, &info), 0);

    CGrayToBinary banded;
    // Bands of 10, 5 and 15 rows cut the same 30-row page. The offsets 10 and 15 make each band
    // continue the pattern where the one before it stopped.
    CImg bands[3] = {GrayPage(40, 10, value),
                     GrayPage(40, 5, [&](int32_t x, int32_t y) { return value(x, y + 10); }),
                     GrayPage(40, 15, [&](int32_t x, int32_t y) { return value(x, y + 15); })};
    // One stage object takes all three calls in this order, since the binariser lives from the
    // first band to the last.
    ASSERT_EQ(banded.IPFirstInterface(bands[0], &info), 0);
    ASSERT_EQ(banded.IPMiddleInterface(bands[1], &info), 0);
    ASSERT_EQ(banded.IPLastInterface(bands[2], &info), 0);
    EXPECT_EQ(banded.binFuncInfo().hBinalize, nullptr);
    int32_t y0 = 0;
    // Joins the bands again by a running row offset; 40 pixels make 5 bytes a line.
    for (CImg& band : bands) {
        for (int32_t y = 0; y < infoOf(band).lHeight; ++y)
            ASSERT_EQ(std::memcmp(infoOf(band).pImg + y * 5, infoOf(page).pImg + (y0 + y) * 5, 5), 0)
                << y0 + y;
        y0 += infoOf(band).lHeight;
    }
}

TEST(BinarizeGrayToBinary, FailedBinarisationKeepsTheGrayBand) {
    struct Case {
        const char* what;
        uint32_t method;
        int32_t w, h;
    };
    const Case cases[] = {
        {"kind without a binariser", 7, 16, 16},
        {"colour kind on gray", 4, 16, 16},
        {"placeholder kind", 2, 16, 16},
        {"cubic kind on a short band", 13, 16, 3},
    };
    for (const Case& c : cases) {
        CGrayToBinary stage;
        CImg page = Ramp(c.w, c.h);
        // Taken before the call, so that a stage which swapped in a new image before failing would
        // be caught by the pointer comparison, even if the pixel values matched.
        const uint8_t* pixels = infoOf(page).pImg;
        tagGRAYTOBINARYINFO info{16, c.method, 128, 0};
        EXPECT_EQ(stage.IPInterface(page, &info), 2) << c.what;
        EXPECT_EQ(infoOf(page).lBps, 8) << c.what;
        EXPECT_EQ(infoOf(page).pImg, pixels) << c.what;
        EXPECT_EQ(infoOf(page).pImg[c.w - 1], 255) << c.what;
    }
}

TEST(BinarizeGrayToBinary, SettingsChecks) {
    CGrayToBinary stage;
    CImg gray = Ramp();
    tagGRAYTOBINARYINFO info{16, 0, 128, 0};
    // The first-band settings are checked for a null record, a wrong size and a wrong depth. The
    // middle and last variants answer 0 even for a null record and a 1-bit page.
    EXPECT_EQ(stage.setInfo(gray, nullptr), 2);
    info.ulSize = 12;
    EXPECT_EQ(stage.setInfo(gray, &info), 2);
    info.ulSize = 16;
    CImg bits;
    ASSERT_TRUE(bits.createImg(16, 4, 1, 1, 0));
    EXPECT_EQ(stage.setInfo(bits, &info), 2);
    EXPECT_EQ(stage.setInfoMiddle(bits, nullptr), 0);
    EXPECT_EQ(stage.setInfoLast(bits, nullptr), 0);

    // A 24-bit page passes (only the bits per sample count) and its first
    // width bytes are cut as gray values.
    CImg colour = GrayPage(
        4, 2, [](int32_t x, int32_t) { return x % 2 ? 255 : 0; }, 3);
    // Each line holds 12 samples alternating 0 and 255. Only the first four are read, which gives
    // black, white, black, white.
    ASSERT_EQ(stage.IPInterface(colour, &info), 0);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(Black(colour, x, 0), x % 2 == 0) << x;
}
