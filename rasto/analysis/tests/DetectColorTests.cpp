#include "AnalysisPages.h"
#include "analysis/KdiIp/DetectColor.h"
#include "analysis/KdiIp/DetectColorResCon.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace analysis_test;

namespace {

std::vector<uint8_t> reduce(CKdiResCon& reducer, CImg& page, std::initializer_list<int32_t> bands) {
    tagKDIIMAGEINFO k = kdi(page);
    int32_t first = 0;
    for (const int32_t lines : bands) {
        tagKDIIMAGEINFO band = k;
        band.pImg += int64_t(first) * k.lSync;
        band.lHeight = lines;
        reducer.image(band);
        first += lines;
    }
    tagKDIIMAGEINFO info;
    std::vector<uint8_t> pixels;
    reducer.getResultImage(info, pixels);
    return pixels;
}

CImg noisyColourPage(int32_t w, int32_t h, int32_t res) {
    CImg page = whitePage(w, h, 24, res);
    uint32_t seed = 3;
    for (uint8_t* p = infoOf(page).pImg; p < infoOf(page).pImg + infoOf(page).tImageSize; ++p) {
        seed = seed * 1103515245u + 12345u;
        *p = uint8_t(seed >> 16);
    }
    return page;
}

TEST(ColourReducer, BoxMeansAndBands) {
    // 300 to 75 dpi: boxes of 4 x 4 pixels (checked on the first ones; the
    // spread rule evens out the rest of the line).
    CImg page = noisyColourPage(300, 300, 300);
    CKdiResCon whole;
    ASSERT_EQ(whole.init(300, 300, 300, 300, 75, 75), 0);
    const std::vector<uint8_t> once = reduce(whole, page, {300});
    ASSERT_EQ(once.size(), 75u * 75 * 3);
    for (int32_t by = 0; by < 10; ++by)
        for (int32_t bx = 0; bx < 10; ++bx)
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0;
                for (int32_t y = 4 * by; y < 4 * by + 4; ++y)
                    for (int32_t x = 4 * bx; x < 4 * bx + 4; ++x)
                        sum += pixelAt(page, x, y)[c];
                ASSERT_EQ(once[size_t((by * 75 + bx) * 3 + c)], sum / 16);
            }
    CKdiResCon banded;
    ASSERT_EQ(banded.init(300, 300, 300, 300, 75, 75), 0);
    EXPECT_EQ(reduce(banded, page, {130, 1, 169}), once);

    CKdiResCon3 windowOnce, windowBanded;
    for (CKdiResCon3* r : {&windowOnce, &windowBanded}) {
        ASSERT_EQ(r->init(300, 300, 300, 300, 75, 75), 0);
        r->option_init(g_threshold_table2.data(), 0, 0, 0);
    }
    EXPECT_EQ(reduce(windowBanded, page, {7, 0, 3, 290}), reduce(windowOnce, page, {300}));
}

TEST(ColourReducer, LargeBoxesAndEnlargement) {
    // 1200 dpi to 75: boxes of 256 pixels, whose sums need more than 16 bits.
    CImg white = whitePage(320, 320, 24, 1200);
    CKdiResCon fine;
    ASSERT_EQ(fine.init(320, 320, 1200, 1200, 75, 75), 0);
    const std::vector<uint8_t> reduced = reduce(fine, white, {320});
    ASSERT_EQ(reduced.size(), 20u * 20 * 3);
    for (const uint8_t v : reduced)
        ASSERT_EQ(v, 255);

    // A target above the page's resolution keeps the page as it is.
    CImg page = noisyColourPage(30, 20, 50);
    CKdiResCon same;
    ASSERT_EQ(same.init(30, 20, 50, 50, 75, 75), 0);
    const std::vector<uint8_t> kept = reduce(same, page, {20});
    ASSERT_EQ(kept.size(), 30u * 20 * 3);
    EXPECT_EQ(kept[3 * 31 + 1], pixelAt(page, 1, 1)[1]);
    CKdiResCon none;
    EXPECT_EQ(none.init(0, 20, 300, 300, 75, 75), -2);
}

TEST(ColourReducer, FringesNextToBlackArePainted) {
    // At the page's own resolution the windowed reducer passes lines on,
    // cleaned, W / 2 lines late: with W = 5 the last two never arrive. A
    // colour pixel is painted when the window's first or last line (two
    // lines away) is dark below or above it.
    CImg page = whitePage(30, 12, 24, 300);
    fill(page, 5, 5, 6, 6, 0x000000);   // black
    fill(page, 5, 3, 6, 4, 0xFF0000);   // red two lines above it
    fill(page, 5, 2, 6, 3, 0xFF0000);   // red three lines above it
    fill(page, 20, 5, 21, 6, 0xFF0000); // red, nothing dark near
    CKdiResCon2 reducer;
    ASSERT_EQ(reducer.init(30, 12, 300, 300, 300, 300), 0);
    reducer.option_init(g_threshold_table2.data(), 0, 0, 0x00FF00);
    const std::vector<uint8_t> out = reduce(reducer, page, {12});
    const auto at = [&](int32_t x, int32_t y) { return out.data() + (y * 30 + x) * 3; };
    EXPECT_EQ(at(5, 3)[1], 0xFF); // painted green
    EXPECT_EQ(at(5, 2)[0], 0xFF); // out of the window's reach: kept red
    EXPECT_EQ(at(5, 2)[1], 0x00);
    EXPECT_EQ(at(20, 5)[0], 0xFF);
    EXPECT_EQ(at(5, 5)[0], 0x00);
    EXPECT_EQ(at(3, 9)[0], 0xFF);
    EXPECT_EQ(at(3, 10)[0], 0x00); // never centred
    EXPECT_EQ(at(3, 11)[0], 0x00);
}

TEST(IsColor, DefaultTable) {
    CDetectColor d;
    const uint8_t colour[3] = {200, 160, 160}, gray[3] = {200, 170, 170}, dark[3] = {60, 0, 0};
    EXPECT_TRUE(d.IsColor(colour)); // 40 > 37
    EXPECT_FALSE(d.IsColor(gray));  // 30 <= 37
    EXPECT_FALSE(d.IsColor(dark));
    for (const auto* t : {&g_threshold_table1, &g_threshold_table2, &g_threshold_table3})
        for (int v = 0; v <= 60; ++v)
            ASSERT_EQ((*t)[size_t(v)], v);
    EXPECT_EQ(g_threshold_table1[61], 55);
    EXPECT_EQ(g_threshold_table1[255], 24);
    EXPECT_EQ(g_threshold_table2[61], 60);
    EXPECT_EQ(g_threshold_table2[255], 45);
    EXPECT_EQ(g_threshold_table3[62], 62);
    EXPECT_EQ(g_threshold_table3[63], 57);
    EXPECT_EQ(g_threshold_table3[255], 78);
}

tagDETECT_COLOR_INFO record(CImg& page, uint32_t size = kDetectColorInfoSizeBasic) {
    return colourRecord(page, size);
}

// Phases 0, 5 and 4; the record keeps the results.
int run(CImg& page, tagDETECT_COLOR_INFO& r) {
    tagKDIIMAGEINFO k = kdi(page);
    for (const int32_t phase : {kColorPhaseStart, kColorPhasePage}) {
        r.lPhase = phase;
        if (const int e = IsColorImage(&k, &r); e != 0)
            return e;
    }
    r.lPhase = kColorPhaseRelease;
    return IsColorImage(&k, &r);
}

// A 75-dpi page (reduced as it is) with a red stamp of the given height.
CImg stampPage(int32_t lines) {
    CImg page = whitePage(100, 200, 24, 75);
    fill(page, 30, 10, 50, 10 + lines, 0xE02020);
    return page;
}

TEST(IsColorImage, RunsOfColourLines) {
    CImg gray = whitePage(300, 300, 24, 300);
    fill(gray, 50, 50, 250, 250, 0x808080);
    tagDETECT_COLOR_INFO g = record(gray);
    ASSERT_EQ(run(gray, g), 0);
    EXPECT_EQ(g.bIsColor, 0);
    EXPECT_EQ(g.lColorCount, 0);

    // A line is a colour line from the stamp's second line on; every five
    // such lines make a run, two runs a colour page.
    struct Case {
        int32_t lines, runs, isColor;
    } cases[] = {{5, 0, 0}, {6, 1, 0}, {10, 1, 0}, {11, 2, 1}, {40, 7, 1}};
    for (const Case& c : cases) {
        CImg page = stampPage(c.lines);
        tagDETECT_COLOR_INFO r = record(page);
        ASSERT_EQ(run(page, r), 0);
        EXPECT_EQ(r.lColorCount, c.runs) << c.lines;
        EXPECT_EQ(r.bIsColor, c.isColor) << c.lines;
    }
}

TEST(IsColorImage, RunsNeededByModeAndLevel) {
    struct Case {
        int32_t mode, level, lines, isColor;
    } cases[] = {
        {2, 3, 81, 1},  {2, 3, 80, 0},  // 16 runs
        {2, 1, 11, 1},  {2, 2, 40, 0},  // 2 and 8 runs
        {3, 7, 121, 1}, {3, 7, 120, 0}, // 24 runs
        {3, 1, 6, 1},
    };
    for (const Case& c : cases) {
        CImg page = stampPage(c.lines);
        tagDETECT_COLOR_INFO r = record(page);
        r.lMode = c.mode;
        r.lLevel = c.level;
        std::memcpy(r.btThreshold, g_threshold_table2.data(), 256);
        ASSERT_EQ(run(page, r), 0);
        EXPECT_EQ(r.bIsColor, c.isColor) << c.mode << " " << c.level << " " << c.lines;
    }
}

TEST(IsColorImage, PhasesAndSizes) {
    CImg page = stampPage(20);
    tagKDIIMAGEINFO k = kdi(page);
    tagDETECT_COLOR_INFO r = record(page, 300);
    EXPECT_EQ(IsColorImage(&k, &r), kColorRefused);
    r = record(page);
    r.lPhase = 6;
    EXPECT_EQ(IsColorImage(&k, &r), kColorRefused);
    r.lPhase = kColorPhaseBand;
    EXPECT_EQ(IsColorImage(&k, &r), kColorRefused); // no detector yet
    EXPECT_EQ(IsColorImage(&k, nullptr), kColorNoRecord);

    r.lPhase = kColorPhaseStart;
    ASSERT_EQ(IsColorImage(&k, &r), 0);
    r.lPhase = kColorPhasePage;
    ASSERT_EQ(IsColorImage(&k, &r), 0);
    EXPECT_EQ(IsColorImage(&k, &r), kColorNoReducer); // the analysis has ended
    EXPECT_EQ(r.pHandle, nullptr);

    // A 4-byte record carries no page: nothing is started and nothing read
    // beyond its size word.
    uint32_t tiny = kDetectColorInfoSizeTiny;
    EXPECT_EQ(IsColorImage(&k, reinterpret_cast<tagDETECT_COLOR_INFO*>(&tiny)), kColorRefused);

    // Bands: the stamp split over three bands counts as the whole page.
    tagDETECT_COLOR_INFO b = record(page);
    b.lPhase = kColorPhaseStart;
    ASSERT_EQ(IsColorImage(&k, &b), 0);
    int32_t first = 0;
    for (const auto& [lines, phase] : {std::pair{15, kColorPhaseBand}, std::pair{100, kColorPhaseBand2},
                                       std::pair{85, kColorPhaseLastBand}}) {
        tagKDIIMAGEINFO band = k;
        band.pImg += int64_t(first) * k.lSync;
        band.lHeight = lines;
        first += lines;
        b.lPhase = phase;
        ASSERT_EQ(IsColorImage(&band, &b), 0);
    }
    EXPECT_EQ(b.lColorCount, 3);
    b.lPhase = kColorPhaseRelease;
    EXPECT_EQ(IsColorImage(&k, &b), 0);
    EXPECT_EQ(b.pHandle, nullptr);
}

TEST(IsColorImage, LowResolutionOptions) {
    // With the quarter flag at 200 dpi the page is reduced to 50 dpi and a
    // run is (5 x 50 + 74) / 75 = 4 reduced lines.
    CImg page = whitePage(400, 400, 24, 200);
    fill(page, 100, 40, 200, 120, 0xD03030);
    tagDETECT_COLOR_INFO r = record(page, kDetectColorInfoSizeOptions);
    r.ulFlags = kColorFlagQuarter | kColorFlagPairCheck | kColorFlagCleanup;
    ASSERT_EQ(run(page, r), 0);
    EXPECT_EQ(r.lReducedXResolution, 50);
    EXPECT_EQ(r.lReducedYResolution, 50);
    EXPECT_EQ(r.bIsColor, 1);
    EXPECT_EQ(r.lColorCount, 4); // 19 colour lines of 20
}

TEST(IsColorImage, CountsOnlyInsideTheArea) {
    // Stamps at the top and in the middle of a 75-dpi page; the area (in
    // page lines, less 5 mm = 14 lines at each end) takes in only the second.
    CImg page = whitePage(100, 300, 24, 75);
    fill(page, 30, 10, 50, 40, 0xE02020);
    fill(page, 30, 150, 50, 180, 0xE02020);
    tagDETECT_COLOR_INFO whole = record(page, kDetectColorInfoSize);
    ASSERT_EQ(run(page, whole), 0);
    tagDETECT_COLOR_INFO area = record(page, kDetectColorInfoSize);
    area.ulFlags = kColorFlagArea;
    area.lAreaTop = 120;
    area.lAreaHeight = 100;
    ASSERT_EQ(run(page, area), 0);
    EXPECT_EQ(whole.lColorCount, 2 * area.lColorCount);
    EXPECT_EQ(area.lColorCount, 5);
}

TEST(HalftoneFilter, PaintsHueThatKeepsTurning) {
    CImg page = whitePage(40, 2, 24, 75);
    constexpr double kPi = 3.14159265358979323846;
    for (int32_t x = 0; x < 40; ++x) {
        // Full saturation, the hue turning by about 28 steps of 256 a pixel.
        const double h = std::fmod(x * 0.7, 2 * kPi);
        const auto channel = [&](double offset) { return uint8_t(128 + 100 * std::cos(h - offset)); };
        const uint32_t rgb =
            uint32_t(channel(0)) << 16 | uint32_t(channel(2 * kPi / 3)) << 8 | channel(4 * kPi / 3);
        setPixel(page, x, 0, rgb);
        setPixel(page, x, 1, 0xC03030);
    }
    tagKDIIMAGEINFO k = kdi(page);
    EXPECT_EQ(CHalftoneColorGapFilter().FilterProcess(k), 1);
    int black = 0;
    for (int32_t x = 0; x < 40; ++x)
        black += pixelAt(page, x, 0)[0] == 0 && pixelAt(page, x, 0)[1] == 0;
    EXPECT_GT(black, 10);
    for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(pixelAt(page, x, 1)[0], 0xC0); // one hue: left alone
    CImg gray = whitePage(4, 4, 8, 75);
    tagKDIIMAGEINFO g = kdi(gray);
    EXPECT_EQ(CHalftoneColorGapFilter().FilterProcess(g), 0);
}

TEST(ReviseColorGap, CleansAWholePage) {
    CImg page = whitePage(20, 10, 24, 300);
    fill(page, 5, 5, 6, 6, 0x000000);
    fill(page, 5, 3, 6, 4, 0xFF2020); // two lines above: the window's reach
    tagKDIIMAGEINFO k = kdi(page);
    ASSERT_EQ(ReviseColorGap(&k), 0);
    EXPECT_EQ(pixelAt(page, 5, 3)[0], 0); // painted black
    EXPECT_EQ(pixelAt(page, 3, 3)[0], 0xFF);
    EXPECT_EQ(pixelAt(page, 3, 9)[0], 0); // the last two lines come back black
    CImg gray = whitePage(20, 10, 8, 300);
    tagKDIIMAGEINFO g = kdi(gray);
    EXPECT_EQ(ReviseColorGap(&g), -1);
}

} // namespace
