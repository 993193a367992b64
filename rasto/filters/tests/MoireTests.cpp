/*
 * Drives the moire-reducing resolution stage with small synthetic pages and compares the pixels it
 * leaves with values worked out by hand. A page and its request record are built with matching
 * resolutions, IPInterface converts the page in place, and the page header then gives the new
 * size. One test runs the same page whole and in bands and demands equal bytes; the last one
 * checks that refused input keeps its pixels.
 */
#include "TonePages.h"
#include "filters/ResolutionConvertWithReduceMoire.h"

#include <gtest/gtest.h>

using namespace tone_test;
using Kdi::Rasto::CResolutionConvertWithReduceMoire;
using Kdi::Rasto::tagRESOLUTIONCONVERTINFO;

namespace {

// The output size is the input size scaled by the two resolutions and truncated: 41 pixels from
// 600 to 200 dpi give 13, not 14. The leading 36 is the record's ulSize.
tagRESOLUTIONCONVERTINFO request(int32_t inW, int32_t inH, int32_t inRes, int32_t outRes) {
    return {36, inW * outRes / inRes, inH * outRes / inRes, outRes, outRes, inW, inH, inRes, inRes};
}

CImg page(int32_t w, int32_t h, int32_t spp, int32_t res, const std::vector<uint8_t>& bytes) {
    CImg img = makePage(w, h, 8, spp, 0, bytes);
    infoOf(img).lXResolution = infoOf(img).lYResolution = res;
    return img;
}

// x counts bytes, not pixels, so this picks a true column only on pages with one sample per pixel.
std::vector<uint8_t> column(CImg& img, int32_t x) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < infoOf(img).lHeight; ++y)
        v.push_back(infoOf(img).pImg[size_t(y) * infoOf(img).lSync + x]);
    return v;
}

} // namespace

TEST(MoireReduction, ThreeTapMaskStaysCentredOnItsLine) {
    // A bright line at source row 9 of a 600 dpi page: rows 1, 3, 5 ... make
    // the output rows, so only output row 4 sees it, through the middle tap.
    std::vector<uint8_t> bytes(8 * 20, 0);
    std::fill(bytes.begin() + 9 * 8, bytes.begin() + 10 * 8, 255);
    CImg img = page(8, 20, 1, 600, bytes);
    auto info = request(8, 20, 600, 300);
    CResolutionConvertWithReduceMoire stage;
    ASSERT_EQ(stage.IPInterface(img, &info), 0);
    EXPECT_EQ(infoOf(img).lHeight, 10);
    EXPECT_EQ(infoOf(img).lWidth, 4);
    // 127 is half of 255 rounded down, the share of the middle tap. With the mask one row off
    // centre, row 9 would fall under the outer taps of two output rows and light both.
    EXPECT_EQ(column(img, 2), (std::vector<uint8_t>{0, 0, 0, 0, 127, 0, 0, 0, 0, 0}));
}

TEST(MoireReduction, EdgesSeeCopiesAndResultsClamp) {
    // A uniform page keeps its value up to the borders.
    CImg flat = page(30, 30, 3, 300, std::vector<uint8_t>(30 * 30 * 3, 200));
    auto info = request(30, 30, 300, 150);
    CResolutionConvertWithReduceMoire stage;
    ASSERT_EQ(stage.IPInterface(flat, &info), 0);
    // Zeros beyond the border instead of copies would pull the outermost output pixels below 200.
    EXPECT_EQ(bytesOf(flat), std::vector<uint8_t>(15 * 15 * 3, 200));

    // Bright left of column 8: the seven-tap mask overshoots above 255 at
    // output pixel 2 (source pixel 5) and is clipped there.
    std::vector<uint8_t> step(16 * 16, 0);
    for (int32_t y = 0; y < 16; ++y)
        std::fill(step.begin() + y * 16, step.begin() + y * 16 + 8, 255);
    CImg img = page(16, 16, 1, 300, step);
    auto stepInfo = request(16, 16, 300, 150);
    ASSERT_EQ(stage.IPInterface(img, &stepInfo), 0);
    EXPECT_EQ(infoOf(img).pImg[4 * infoOf(img).lSync + 2], 255);
    // Output pixel 3 is centred on source pixel 7, so its taps 4 to 10 straddle the step; pixel 5
    // sits on source pixel 11, whose taps 8 to 14 are all dark.
    EXPECT_EQ(infoOf(img).pImg[4 * infoOf(img).lSync + 3], 175);
    EXPECT_EQ(infoOf(img).pImg[4 * infoOf(img).lSync + 5], 0);
}

TEST(MoireReduction, WholePageHeightAndBandsAgree) {
    struct Case {
        int32_t spp, inRes, outRes, width, height;
        std::vector<int32_t> bands;
    };
    // Each list of bands adds up to the page height, as 10 + 7 + 14 = 31. Among them are bands of
    // one or two lines and an empty last band.
    const Case cases[] = {
        {3, 600, 200, 41, 31, {10, 7, 14}},
        {1, 600, 100, 50, 47, {1, 3, 40, 3}},
        {3, 300, 240, 25, 20, {20, 0}},
        {1, 600, 150, 33, 29, {2, 2, 25}},
    };
    for (const Case& c : cases) {
        const auto bytes = randomBytes(size_t(c.width) * c.height * c.spp, uint32_t(c.outRes + c.width));
        auto info = request(c.width, c.height, c.inRes, c.outRes);
        CImg whole = page(c.width, c.height, c.spp, c.inRes, bytes);
        CResolutionConvertWithReduceMoire stage;
        ASSERT_EQ(stage.IPInterface(whole, &info), 0);
        EXPECT_EQ(infoOf(whole).lHeight, info.lOutHeight) << c.outRes;
        EXPECT_FALSE(stage.hasKernel());

        CImg source = page(c.width, c.height, c.spp, c.inRes, bytes);
        BandRun run = runInBands(new CResolutionConvertWithReduceMoire, Kdi::Rasto::kModeFlushLast, source,
                                 c.bands, &info);
        for (int r : run.results)
            EXPECT_EQ(r, 0);
        // The masks reach across band borders, so equal bytes require source lines to be carried
        // from one band to the next.
        EXPECT_EQ(bytesOf(run.page), bytesOf(whole)) << c.outRes << " " << c.width;
    }
}

TEST(MoireReduction, RefusalsAndUnknownPairs) {
    const auto bytes = randomBytes(12 * 12 * 3, 5);
    auto info = request(12, 12, 600, 300);
    struct Case {
        const char* what;
        int32_t bps, spp;
        uint32_t order;
        int want;
    };
    for (const Case& c :
         {Case{"1-bit", 1, 1, 0, 1}, Case{"16-bit", 16, 1, 0, 1}, Case{"line order", 8, 3, 1, 1}}) {
        CImg img = makePage(12, 12, c.bps, c.spp, c.order, bytes);
        infoOf(img).lXResolution = infoOf(img).lYResolution = 600;
        const auto before = bytesOf(img);
        CResolutionConvertWithReduceMoire stage;
        EXPECT_EQ(stage.IPInterface(img, &info), c.want) << c.what;
        EXPECT_EQ(bytesOf(img), before) << c.what;
    }
    CResolutionConvertWithReduceMoire stage;
    CImg same = page(12, 12, 3, 300, bytes);
    // The page's own resolution decides here, although the record names 600 dpi as the input.
    EXPECT_EQ(stage.IPInterface(same, &info), 0); // already at 300 dpi
    EXPECT_EQ(bytesOf(same), bytes);

    auto noMask = request(12, 12, 400, 200);
    CImg img = page(12, 12, 3, 400, bytes);
    // setInfo accepts 400 to 200 dpi without making a kernel; the refusal comes only from IP.
    ASSERT_EQ(stage.setInfo(img, &noMask), 0);
    EXPECT_FALSE(stage.hasKernel());
    EXPECT_EQ(stage.IP(img), 2);
    EXPECT_EQ(bytesOf(img), bytes);
    auto wrong = info;
    wrong.ulSize = 76;
    EXPECT_EQ(stage.setInfo(img, &wrong), 2);

    std::vector<uint16_t> table;
    EXPECT_EQ(MakeSpreadCountTable(table, 5, 0), kMoireNoMemory);
    tagREDUCEMOIREFILTERINFO r{};
    r.ulSize = 72;
    EXPECT_EQ(ReduceMoire(nullptr, nullptr, &r), kMoireInvalid);
}
