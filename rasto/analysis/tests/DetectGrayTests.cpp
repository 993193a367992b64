/*
 * Checks the gray-page test IsGrayImage, the opening of a bit image by CompressWnd and ExtendWnd,
 * and DetectColorMode, which narrows a set of candidate modes to one. Pages are drawn in memory,
 * described through kdi() and passed along with a parameter record. The gray tests go through
 * test(), which hands back the outcome by value; the mode tests pass their records by pointer and
 * read the answers from them afterwards.
 */
#include "AnalysisPages.h"
#include "analysis/KdiIp/DetectGray.h"

#include <gtest/gtest.h>

using namespace analysis_test;

namespace {

// The gray test as the colour-or-gray stage sets it up by default: slice
// 144, white from 230, gray between 89 and 174, level 2.
tagDETECT_GRAY_INFO grayRecord() {
    tagDETECT_GRAY_INFO r{};
    r.ulSize = kDetectGrayInfoSize;
    r.btBinarizeThreshold = 144;
    r.btWhiteThreshold = 230;
    r.btGrayThreshold1 = 89;
    r.btGrayThreshold2 = 174;
    r.lLevel = 2;
    // 77 is a value that the gray test is not expected to produce here, so a record still holding
    // it shows that the gray test never ran.
    r.bIsGray = r.lGrayCount = 77;
    return r;
}

struct Gray {
    int result;
    int32_t isGray, count;
};

// The record is taken by value: IsGrayImage writes its results into the copy, and the caller gets
// them only through the returned Gray. One record can therefore serve several calls.
Gray test(CImg& page, tagDETECT_GRAY_INFO r = grayRecord()) {
    tagKDIIMAGEINFO k = kdi(page);
    const int result = IsGrayImage(&k, &r);
    return {result, r.bIsGray, r.lGrayCount};
}

// Smooth shading from dark to light across a block.
void gradient(CImg& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool colour = false) {
    for (int32_t x = x0; x < x1; ++x) {
        // Integer division spreads the levels over the block's width. For columns 100 to 499 the
        // first gives 0 and the last 255 * 399 / 400 = 254, so pure white is not reached.
        const uint32_t v = uint32_t(255 * (x - x0) / (x1 - x0));
        // The multiplication copies the level into all three channels, 0x80 becoming 0x808080, so
        // a 24-bit page holds shading without any hue.
        fill(page, x, y0, x + 1, y1, colour ? v * 0x010101u : v);
    }
}

TEST(IsGrayImage, WhiteAndUniformPages) {
    CImg bits = whitePage(200, 200, 1);
    EXPECT_EQ(test(bits).result, 0);
    EXPECT_EQ(test(bits).isGray, 0);

    CImg white = whitePage(300, 300, 8);
    fill(white, 0, 0, 300, 300, 241);
    fill(white, 50, 50, 250, 250, 230); // at the white level: still white
    // A count of -1 marks a page taken as white or uniform. It differs from the 0 that the page of
    // black bars below gets.
    EXPECT_EQ(test(white).count, -1);

    CImg flat = whitePage(300, 300, 8);
    fill(flat, 0, 0, 300, 300, 80); // all within 10 levels below 89
    fill(flat, 0, 0, 150, 300, 88);
    const Gray g = test(flat);
    EXPECT_EQ(g.isGray, 0);
    EXPECT_EQ(g.count, -1);
}

TEST(IsGrayImage, BlackMarksOnWhiteAreNotGray) {
    CImg page = whitePage(600, 600, 8, 200);
    // 25 bars of 500 x 4 pixels make 50000 black pixels, far too many for the page to pass as
    // white. The count must therefore come out as a real 0 and not as -1.
    for (int32_t y = 50; y < 550; y += 20)
        fill(page, 50, y, 550, y + 4, 0);
    const Gray g = test(page);
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.isGray, 0);
    EXPECT_EQ(g.count, 0);
}

TEST(IsGrayImage, ShadedAreasAreGray) {
    for (const int32_t depth : {8, 24}) {
        CImg page = whitePage(600, 600, depth, 200);
        gradient(page, 100, 100, 500, 400, depth == 24);
        const Gray g = test(page);
        EXPECT_EQ(g.result, 0);
        EXPECT_EQ(g.isGray, 1) << depth;
        EXPECT_GT(g.count, 2304);
    }
}

TEST(IsGrayImage, UndecidedHistogramsMakeTheWholePageGray) {
    // Three dark levels far apart below the slice: more peaks than a
    // black-and-white page has.
    CImg page = whitePage(400, 400, 8, 200);
    // The levels 20, 70 and 120 all lie below the slice of 144 and fill a quarter of the page
    // each; the last quarter stays white.
    fill(page, 0, 0, 100, 400, 20);
    fill(page, 100, 0, 200, 400, 70);
    fill(page, 200, 0, 300, 400, 120);
    const Gray g = test(page);
    EXPECT_EQ(g.isGray, 1);
    // The count is the page's full area of 160000 pixels, white quarter included, not the number
    // of gray pixels.
    EXPECT_EQ(g.count, 400 * 400);
}

TEST(IsGrayImage, GrayCountThresholdGrowsWithResolution) {
    // 5000 dark pixels: above 2304, below the 9216 of a 300-dpi page.
    for (const auto& [res, white] : {std::pair{200, false}, std::pair{300, true}, std::pair{212, false}}) {
        CImg page = whitePage(600, 600, 8, res);
        fill(page, 100, 100, 150, 200, 0);
        const Gray g = test(page);
        EXPECT_EQ(g.count == -1, white) << res;
    }
}

TEST(IsGrayImage, RefusedRecordsAndLayouts) {
    CImg page = whitePage(100, 100, 8);
    tagDETECT_GRAY_INFO r = grayRecord();
    r.ulSize = 42;
    // The result is a signed int while the error constant is unsigned; the cast compares the same
    // bits without mixing signs.
    EXPECT_EQ(uint32_t(test(page, r).result), kGrayBadArgument);
    CImg deep = whitePage(100, 100, 16);
    EXPECT_EQ(uint32_t(test(deep).result), kGrayBadArgument);

    // A slice below 8 leaves no histogram bins below it to walk.
    CImg marks = whitePage(300, 300, 8, 200);
    fill(marks, 50, 50, 250, 150, 0);
    gradient(marks, 50, 160, 250, 250);
    tagDETECT_GRAY_INFO low = grayRecord();
    low.btBinarizeThreshold = 4;
    // The lower gray threshold moves down with the slice, so that it stays below it as in the
    // default record.
    low.btGrayThreshold1 = 2;
    EXPECT_EQ(test(marks, low).result, 0);
}

TEST(GrayMorphology, OpeningRemovesSmallSpecks) {
    // 32 x 16 pixels: a 2 x 2 speck and a 8 x 8 block.
    std::vector<uint8_t> bits(4 * 16, 0);
    // Rows are 4 bytes long and the leftmost pixel is the highest bit: x = 2 sets 0x20 in the
    // row's first byte.
    const auto set = [&](int x, int y) { bits[size_t(y * 4 + x / 8)] |= uint8_t(0x80 >> (x % 8)); };
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            set(x, y);
    for (int y = 6; y < 14; ++y)
        for (int x = 16; x < 24; ++x)
            set(x, y);
    using namespace DetectGray_FunctionSpace;
    // Shrinking has to come first. It wipes out the 2 x 2 speck, so that growing has nothing to
    // rebuild there, while the block keeps a core that grows back to its old size. In the reverse
    // order the speck would survive.
    ASSERT_EQ(CompressWnd(bits.data(), 4, 16, 2, 2), 0u);
    ASSERT_EQ(ExtendWnd(bits.data(), 4, 16, 2, 2), 0u);
    EXPECT_EQ(bits[2 * 4], 0);        // the speck is gone
    EXPECT_EQ(bits[8 * 4 + 2], 0xFF); // the block is back
    EXPECT_EQ(CompressWnd(bits.data(), 4, 16, 8, 0), kGrayBadArgument);
}

TEST(DetectColorMode, NarrowsTheCandidates) {
    // A colour scan of a gray photograph.
    CImg photo = whitePage(600, 600, 24, 200);
    gradient(photo, 100, 100, 500, 400, true);
    tagKDIIMAGEINFO k = kdi(photo);
    struct Case {
        uint32_t candidates, result;
        // Once colour is ruled out, only the full set leaves two modes to choose from, so only
        // there does the gray test have to run. In the other cases a single candidate remains.
        bool grayTestRuns;
    } cases[] = {
        {kModeColor | kModeGray | kModeBlackWhite, kModeGray, true},
        {kModeColor | kModeBlackWhite, kModeBlackWhite, false},
        {kModeColor | kModeGray, kModeGray, false},
        {kModeGray, kModeGray, false},
    };
    for (const Case& c : cases) {
        // The records are built anew for each case, since a gray test that ran would have
        // overwritten the 77 checked below.
        tagDETECT_COLOR_INFO colour = colourRecord(photo);
        tagDETECT_GRAY_INFO gray = grayRecord();
        tagDETECT_COLOR_MODE_INFO mode{kDetectColorModeInfoSize, c.candidates, 0, &colour, &gray};
        EXPECT_EQ(DetectColorMode(&k, &mode), 0u);
        EXPECT_EQ(mode.ulResult, c.result) << c.candidates;
        EXPECT_EQ(gray.lGrayCount != 77, c.grayTestRuns) << c.candidates;
    }

    CImg stamp = whitePage(600, 600, 24, 300);
    fill(stamp, 100, 100, 300, 300, 0xD02020);
    tagKDIIMAGEINFO s = kdi(stamp);
    tagDETECT_COLOR_INFO colour = colourRecord(stamp);
    // An impossible count is preset, so the check at the end can pass only if the detection's own
    // count was written to the caller's record.
    colour.lColorCount = -5;
    tagDETECT_GRAY_INFO gray = grayRecord();
    tagDETECT_COLOR_MODE_INFO mode{kDetectColorModeInfoSize, kModeColor | kModeGray | kModeBlackWhite, 0,
                                   &colour, &gray};
    EXPECT_EQ(DetectColorMode(&s, &mode), 0u);
    EXPECT_EQ(mode.ulResult, kModeColor);
    EXPECT_EQ(colour.bIsColor, 1);
    EXPECT_GT(colour.lColorCount, 2); // the results come back
}

TEST(DetectColorMode, ImpossibleRequests) {
    CImg gray8 = whitePage(100, 100, 8);
    tagKDIIMAGEINFO k = kdi(gray8);
    tagDETECT_COLOR_INFO colour = colourRecord(gray8);
    tagDETECT_GRAY_INFO gray = grayRecord();
    // Colour with gray is accepted for the 24-bit photograph above but refused here, where the
    // page has 8 bits. The result starts at 99 to show that a refused request still clears it to
    // 0.
    for (const uint32_t candidates : {0u, kModeColor | kModeGray, kModeBlackWhite | 0x2u}) {
        tagDETECT_COLOR_MODE_INFO mode{kDetectColorModeInfoSize, candidates, 99, &colour, &gray};
        EXPECT_EQ(DetectColorMode(&k, &mode), kGrayBadArgument) << candidates;
        EXPECT_EQ(mode.ulResult, 0u);
    }
    // Choosing between gray and black-and-white depends on the gray test, so its record may not be
    // null.
    tagDETECT_COLOR_MODE_INFO noGray{kDetectColorModeInfoSize, kModeGray | kModeBlackWhite, 0, &colour,
                                     nullptr};
    EXPECT_EQ(DetectColorMode(&k, &noGray), kGrayBadArgument);
    tagDETECT_COLOR_MODE_INFO shortRecord{16, kModeGray, 0, nullptr, nullptr};
    EXPECT_EQ(DetectColorMode(&k, &shortRecord), kGrayBadArgument);
}

} // namespace
