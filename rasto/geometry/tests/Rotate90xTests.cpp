// Quarter turns: each angle against a pixel-by-pixel reference for 1-bit,
// gray and colour pages in both colour orders, the angles refused or not
// handled, 1-bit widths that are not whole bytes, and the resolutions.

#include "geometry/Rotate90x.h"
#include "geometry/tests/StagePages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Kdi::Rasto;
using geotest::infoOf;
using geotest::makePage;
using geotest::mixed;
using geotest::sampleAt;

// Runs one turn through a fresh stage and returns its result code, so no state passes from one
// turn to the next. The tests build small patterned pages, turn them in place and compare samples
// with source, which names the original pixel for each turned one, or compare with a second page.
// Sizes and result codes are checked before the samples, since the mapping holds only for a page
// of the expected shape.
int turn(CImg& page, int32_t degree) {
    CRotate90x stage;
    tagROTATE90XINFO info{kRotate90xInfoSize, degree};
    return stage.IPInterface(page, &info);
}

// Where destination pixel (x, y) of a W x H page comes from.
struct From {
    int32_t x, y;
};
// W and H are the size before the turn. At 90 with a 13 x 7 page, destination (0, 0) comes from
// (0, 6) and (6, 0) from (0, 0), so the turn is clockwise. -180 is not a half turn: only the order
// of the lines is reversed, and x stays.
From source(int32_t degree, int32_t x, int32_t y, int32_t W, int32_t H) {
    switch (degree) {
    case 90:
        return {y, H - 1 - x};
    case 270:
        return {W - 1 - y, x};
    case 180:
        return {W - 1 - x, H - 1 - y};
    default: // -180
        return {x, H - 1 - y};
    }
}

TEST(Rotate90x, EveryTurnMatchesThePixelMapping) {
    struct Kind {
        int32_t bps, spp;
        uint32_t order;
    } const kinds[] = {{1, 1, 0}, {8, 1, 0}, {8, 3, 0}, {8, 3, 1}};
    // The width of 13 leaves a 1-bit line with a partly used last byte, while 16 fills whole
    // bytes; no page is square, so exchanged sides show up.
    for (const Kind& k : kinds)
        for (int32_t degree : {90, 270, 180, -180})
            for (auto [W, H] : {std::pair{13, 7}, std::pair{16, 9}, std::pair{29, 40}}) {
                SCOPED_TRACE(testing::Message() << k.bps << "x" << k.spp << " order " << k.order << " by "
                                                << degree << " " << W << "x" << H);
                CImg original = makePage(W, H, k.bps, k.spp, k.order, mixed);
                CImg page = makePage(W, H, k.bps, k.spp, k.order, mixed);
                const int r = turn(page, degree);
                // Order 1 is handled for 180 only, and 1-bit pages for each angle here but -180.
                const bool notHandled = (k.order == 1 && degree != 180) || (k.bps == 1 && degree == -180);
                if (notHandled) {
                    EXPECT_EQ(r, kIPNotSupported);
                    continue;
                }
                ASSERT_EQ(r, kIPDone);
                const bool quarter = degree == 90 || degree == 270;
                // Must hold before the loops below, which run over the turned page's size and
                // would otherwise ask source for pixels outside the original.
                ASSERT_EQ(infoOf(page).lWidth, quarter ? H : W);
                ASSERT_EQ(infoOf(page).lHeight, quarter ? W : H);
                // Collected into one flag, so a wrong turn gives one failure per case instead of
                // one per sample.
                bool same = true;
                for (int32_t y = 0; y < infoOf(page).lHeight; ++y)
                    for (int32_t x = 0; x < infoOf(page).lWidth; ++x)
                        for (int c = 0; c < k.spp; ++c) {
                            const From f = source(degree, x, y, W, H);
                            same = same && sampleAt(page, x, y, c) == sampleAt(original, f.x, f.y, c);
                        }
                EXPECT_TRUE(same);
            }
}

TEST(Rotate90x, AnglesOutsideTheTurnsAreRefusedOrNotHandled) {
    CImg page = makePage(6, 4, 8, 1, 0, mixed);
    const CImg before = page;
    CRotate90x stage;
    tagROTATE90XINFO odd{kRotate90xInfoSize, 135};
    EXPECT_EQ(stage.setInfo(page, &odd), kIPBadParameter);
    tagROTATE90XINFO shortRecord{7, 90};
    EXPECT_EQ(stage.setInfo(page, &shortRecord), kIPBadParameter);
    EXPECT_EQ(stage.setInfo(page, nullptr), kIPBadParameter);
    // Negative quarter turns are not handled, while 0 and 360 succeed and leave the page as it is.
    for (int32_t degree : {-90, -270, 0, 360})
        EXPECT_EQ(turn(page, degree), degree < 0 ? kIPNotSupported : kIPDone) << degree;
    // Covers all the calls above at once: neither a refused angle nor a full turn may change a
    // byte.
    EXPECT_EQ(std::memcmp(infoOf(page).pImg, infoOf(const_cast<CImg&>(before)).pImg, infoOf(page).tImageSize),
              0);
    // This stage has seen only refused records, so it has no angle to work with.
    EXPECT_EQ(stage.IPFirst(page), kIPNotSupported);

    // 450 is a quarter turn like 90.
    CImg a = makePage(6, 4, 8, 1, 0, mixed), b = makePage(6, 4, 8, 1, 0, mixed);
    ASSERT_EQ(turn(a, 450), kIPDone);
    ASSERT_EQ(turn(b, 90), kIPDone);
    EXPECT_EQ(std::memcmp(infoOf(a).pImg, infoOf(b).pImg, infoOf(a).tImageSize), 0);
}

TEST(Rotate90x, OneBitPagesComeBackAfterFourTurns) {
    CImg page = makePage(13, 21, 1, 1, 0, mixed);
    const CImg original = page;
    ASSERT_EQ(turn(page, 90), kIPDone);
    // The 21 lines become the new width, which takes (21 + 7) / 8 = 3 bytes per line.
    EXPECT_EQ(infoOf(page).lHeight, 13); // exactly the old width, not rounded to 16
    EXPECT_EQ(infoOf(page).lSync, 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(turn(page, 90), kIPDone);
    CImg back = original;
    // Compares pixels rather than bytes, so the padding bits may differ.
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(sampleAt(page, x, y), sampleAt(back, x, y)) << x << "," << y;
}

TEST(Rotate90x, PaddingBitsOfAOneBitLineStayOutOfTheTurnedPage) {
    // Set bits behind the last pixel of every line must not move in.
    CImg page = makePage(13, 5, 1, 1, 0, [](int32_t, int32_t, int) { return 0; });
    // 13 pixels use the first byte and the upper 5 bits of the second; 0x07 sets the 3 bits left
    // over. Reversing all 16 bits of the line would bring them in as pixels 0 to 2.
    for (int32_t y = 0; y < 5; ++y)
        infoOf(page).pImg[y * infoOf(page).lSync + 1] = 0x07;
    ASSERT_EQ(turn(page, 180), kIPDone);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 13; ++x)
            EXPECT_EQ(sampleAt(page, x, y), 0);
}

TEST(Rotate90x, QuarterTurnsExchangeTheResolutions) {
    CImg page = makePage(8, 6, 8, 3, 0, mixed, 200, 400);
    ASSERT_EQ(turn(page, 270), kIPDone);
    EXPECT_EQ(infoOf(page).lXResolution, 400);
    EXPECT_EQ(infoOf(page).lYResolution, 200);
    // A half turn keeps the axes, so the values exchanged by the 270 turn must stay.
    ASSERT_EQ(turn(page, 180), kIPDone);
    EXPECT_EQ(infoOf(page).lXResolution, 400);
}

} // namespace
