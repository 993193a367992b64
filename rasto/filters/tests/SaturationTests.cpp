/*
 * Exercises the background painting of scanned pages, which finds the paper colour from brightness
 * counts and paints the paper in that colour while text and its borders keep their pixels. Most
 * tests go through ColorSaturation, whose command either does everything at once or one step at a
 * time, with a handle in the record carrying the state between calls. The peak search and the mask
 * cleaning are also called on their own with hand-made data. The stage around it is tested last,
 * for its codes and for a change to the page.
 */
#include "TonePages.h"
#include "filters/ColorSaturate.h"
#include "filters/KdiIp/ColorSaturation.h"
#include "filters/StagePixels.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tone_test;
using Kdi::Rasto::QXT72::CColorSaturate;

namespace {

// The corners use w and h themselves, one past the last pixel. Zeroing the record first leaves the
// top left corner at 0, 0 and the handle null, as a set-up call needs it.
tagCOLOR_SATURATION_INFO allInOne(int32_t w, int32_t h) {
    tagCOLOR_SATURATION_INFO info{};
    info.ulSize = 64;
    info.ulCommand = kSaturationAllInOne;
    info.lReserved = -1;
    info.lEdgeThreshold = 15;
    info.ptTopRight = {w, 0};
    info.ptBottomLeft = {0, h};
    info.ptBottomRight = {w, h};
    return info;
}

// Paper with a little noise and a dark block whose one-pixel rim is half
// dark, as a scanned stroke would be.
struct PaperPage {
    // X0 and X1 bound the block in both directions, so it covers 50 to 69 across and down, and its
    // rim lies on 49 and 70.
    static constexpr int32_t W = 120, H = 120, X0 = 50, X1 = 70;
    std::vector<uint8_t> bytes;
    int32_t spp;
    // paper and rim need at least spp entries; a gray page reads just the first of each.
    PaperPage(int32_t spp, const std::vector<int>& paper, const std::vector<int>& rim) : spp(spp) {
        bytes.resize(size_t(W) * H * spp);
        // The fixed seed gives the same noise on every run.
        std::mt19937 rng(11);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                for (int32_t c = 0; c < spp; ++c) {
                    // The noise stays within 3 of the paper value.
                    int v = paper[c] + int(rng() % 7) - 3;
                    if (inBlock(x, y, 0))
                        v = 0;
                    else if (inBlock(x, y, 1))
                        v = rim[c];
                    bytes[(size_t(y) * W + x) * spp + c] = uint8_t(v);
                }
    }
    // Inside the block grown by `grow` pixels.
    static bool inBlock(int32_t x, int32_t y, int32_t grow) {
        // The upper ends are exclusive: with grow 1 the range is 49 to 70, which takes in the
        // block too. The constructor therefore has to ask for the block before the rim.
        return x >= X0 - grow && x < X1 + grow && y >= X0 - grow && y < X1 + grow;
    }
};

} // namespace

TEST(ColourSaturation, PaperTakesTheBackgroundTextAndBordersStay) {
    for (int32_t spp : {3, 1}) {
        PaperPage p(spp, {230, 210, 150}, {100, 100, 60});
        CImg img = makePage(PaperPage::W, PaperPage::H, 8, spp, 0, p.bytes);
        // The record refers to the page's own pixels, so what ColorSaturation paints can be read
        // back from img.
        tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
        auto info = allInOne(PaperPage::W, PaperPage::H);
        ASSERT_EQ(ColorSaturation(&kdi, &info), 0);
        ASSERT_NE(info.ulBackgroundColor, kNoBackground);
        const auto out = bytesOf(img);
        // Sample c sits in byte c of the colour, lowest first. The tolerance of 3 equals the
        // noise, as the peak may fall on any of the noisy levels.
        for (int32_t c = 0; c < spp; ++c)
            EXPECT_NEAR(int((info.ulBackgroundColor >> (8 * c)) & 0xFF), (std::vector<int>{230, 210, 150})[c],
                        3);
        if (spp == 1) { // gray repeats its one value in all three bytes
            EXPECT_EQ(info.ulBackgroundColor, (info.ulBackgroundColor & 0xFF) * 0x010101u);
        }
        for (int32_t y = 0; y < PaperPage::H; ++y)
            for (int32_t x = 0; x < PaperPage::W; ++x)
                for (int32_t c = 0; c < spp; ++c) {
                    const size_t i = (size_t(y) * PaperPage::W + x) * spp + c;
                    // Only the four direct neighbours count. The pixel at 48, 48 touches the rim's
                    // corner at 49, 49 just diagonally, so it is expected to be painted.
                    const bool nextToRim = PaperPage::inBlock(x - 1, y, 1) ||
                                           PaperPage::inBlock(x + 1, y, 1) ||
                                           PaperPage::inBlock(x, y - 1, 1) || PaperPage::inBlock(x, y + 1, 1);
                    if (PaperPage::inBlock(x, y, 1) || nextToRim) // block, rim and the paper beside it
                        ASSERT_EQ(out[i], p.bytes[i]) << x << "," << y;
                    else
                        ASSERT_EQ(out[i], (info.ulBackgroundColor >> (8 * c)) & 0xFF) << x << "," << y;
                }
    }
}

TEST(ColourSaturation, EvenlySpreadPhotoIsLeftAlone) {
    std::vector<uint8_t> bytes(256 * 64 * 3);
    // Dividing by 3 gives a pixel's three samples one value, and with a width of 256 that value is
    // the column number. Each level then occurs 64 times, so no brightness stands out as paper.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i / 3);
    CImg img = makePage(256, 64, 8, 3, 0, bytes);
    tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
    auto info = allInOne(256, 64);
    EXPECT_EQ(ColorSaturation(&kdi, &info), 0);
    EXPECT_EQ(info.ulBackgroundColor, kNoBackground);
    EXPECT_EQ(bytesOf(img), bytes);
}

TEST(ColourSaturation, PeakSearchOnHistograms) {
    uint32_t h[256] = {};
    // -1 is no brightness level, so a result that was never written cannot pass for a found one.
    int32_t peak = -1, low = -1, high = -1;
    // One narrow peak with a stroke far below it.
    h[198] = 500, h[199] = 900, h[200] = 1000, h[201] = 800, h[202] = 300, h[40] = 200;
    // The peak is the level with the highest count, 1000 at 200.
    ASSERT_EQ(COLOR_SATURATION_FUNC::DetectBrightnessHistgram(h, &peak, &low, &high), 0);
    EXPECT_EQ(peak, 200);
    // The walk stops at the stroke (40); narrowing to 32 values then pulls
    // the low end, which sits on counts, up to 170; the empty high end stays.
    EXPECT_EQ(low, 170);
    EXPECT_EQ(high, 255);
    EXPECT_EQ(COLOR_SATURATION_FUNC::DetectBrightnessHistgram(nullptr, &peak, &low, &high),
              kSaturationInvalid);
}

TEST(ColourSaturation, IsolatedMaskPointsAreCleared) {
    const int32_t w = 24, h = 4;
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    // Returns a reference into the mask, so the same helper sets points before the call and reads
    // them after the cleaning, which works in place.
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return mask[size_t(y) * w + x]; };
    at(3, 1) = at(3, 2) = 1;                           // first eight pixels, a vertical pair: kept
    at(10, 1) = 1;                                     // lone: cleared
    at(12, 1) = at(13, 1) = 1;                         // a pair in a row only: cleared by the rows
    at(16, 1) = at(17, 1) = at(16, 2) = at(17, 2) = 1; // a block: kept
    at(20, 0) = at(21, 0) = 1;                         // first row: the rows leave it
    // The pair at 12 and 13 and the one at 20 and 21 have the same shape; only the row they lie in
    // makes the outcome differ.
    CColorSaturation::EraseIsolatedPoint(mask, w, h);
    EXPECT_EQ(at(3, 1), 1);
    EXPECT_EQ(at(3, 2), 1);
    EXPECT_EQ(at(10, 1), 0);
    EXPECT_EQ(at(12, 1), 0);
    EXPECT_EQ(at(16, 1) + at(17, 1) + at(16, 2) + at(17, 2), 4);
    EXPECT_EQ(at(20, 0), 1);
}

TEST(ColourSaturation, CommandsCodesAndTheStage) {
    CImg img = makePage(16, 16, 8, 3, 0, std::vector<uint8_t>(16 * 16 * 3, 180));
    tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
    auto info = allInOne(16, 16);
    // One byte short of the full record is enough to be refused, before any command is looked at.
    info.ulSize = 63;
    EXPECT_EQ(ColorSaturation(&kdi, &info), kSaturationInvalid);
    EXPECT_EQ(ColorSaturation(&kdi, nullptr), kSaturationInvalid);
    info.ulSize = 64;
    info.ulCommand = kSaturationDetect;
    EXPECT_EQ(ColorSaturation(&kdi, &info), kSaturationInvalid); // no handle
    // From here one record goes through set up, detect, paint and release in that order. The
    // handle made by the first step must stay in it, and a second set up is refused while it
    // exists.
    info.ulCommand = kSaturationSetUp;
    ASSERT_EQ(ColorSaturation(&kdi, &info), 0);
    EXPECT_EQ(ColorSaturation(&kdi, &info), kSaturationInvalid); // a handle exists
    info.ulCommand = kSaturationDetect;
    EXPECT_EQ(ColorSaturation(&kdi, &info), 0);
    // A uniform page gives its own value exactly, and multiplying by 0x010101 repeats 180 in all
    // three bytes.
    EXPECT_EQ(info.ulBackgroundColor, 180u * 0x010101u);
    info.ulCommand = kSaturationPaint;
    info.ulPaintMode = kPaintWhiteOrBlack;
    EXPECT_EQ(ColorSaturation(&kdi, &info), 0);
    // The whole page counts as background, so not one pixel keeps its 180.
    EXPECT_EQ(bytesOf(img), std::vector<uint8_t>(16 * 16 * 3, 255)); // 180 is light: white
    info.ulCommand = kSaturationRelease;
    EXPECT_EQ(ColorSaturation(&kdi, &info), 0);
    EXPECT_EQ(info.hSaturation, nullptr);
    // An unknown command is no error: it returns 0, even with the handle already released.
    info.ulCommand = 9;
    EXPECT_EQ(ColorSaturation(&kdi, &info), 0);

    CColorSaturate stage;
    EXPECT_STREQ(stage.getName(), "ColorSaturate");
    CImg sixteen = makePage(4, 4, 16, 1, 0, {});
    // The stage takes no record, so null is passed throughout and the code 2 comes from the page
    // format alone.
    EXPECT_EQ(stage.IPInterface(sixteen, nullptr), 2);
    CImg lineOrder = makePage(4, 4, 8, 3, 1, randomBytes(48, 2));
    const auto before = bytesOf(lineOrder);
    EXPECT_EQ(stage.IPInterface(lineOrder, nullptr), 2);
    EXPECT_EQ(bytesOf(lineOrder), before);
    EXPECT_EQ(stage.IPFirst(img), 1);
    // Tinted paper, with a background that differs in each channel. The last check asks only that
    // something was painted; the exact pixels are covered by the first test.
    PaperPage p(3, {120, 200, 90}, {60, 100, 40});
    CImg paper = makePage(PaperPage::W, PaperPage::H, 8, 3, 0, p.bytes);
    EXPECT_EQ(stage.IPInterface(paper, nullptr), 0);
    EXPECT_NE(bytesOf(paper), p.bytes);
}
