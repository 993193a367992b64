#include "AnalysisPages.h"
#include "analysis/KdiIp/waku.h"
#include "frame/KdiImageInfo.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

using namespace analysis_test;

namespace {

tagDETWAKUINFO request() {
    tagDETWAKUINFO r{};
    r.ulSize = kDetWakuInfoSize;
    return r;
}

TEST(DetectWaku, FindsTheFrameOfTheContent) {
    // A 300-dpi page with a dark picture over cells 6 to 17 and 8 to 19 of
    // 48 pixels (darker than 90 on average), and a thin caption under it.
    CImg page = whitePage(1200, 1600, 8, 300);
    fill(page, 288, 384, 864, 960, 40);
    fill(page, 300, 1100, 600, 1110, 0);
    tagKDIIMAGEINFO k = kdi(page);
    tagDETWAKUINFO r = request();
    ASSERT_NE(DetectWaku(&k, &r), nullptr);
    // Cell centres, and one cell less than the frame's cells across.
    EXPECT_EQ(r.lX, 6 * 48 + 24);
    EXPECT_EQ(r.lY, 8 * 48 + 24);
    EXPECT_EQ(r.lWidth, 11 * 48);
    EXPECT_EQ(r.lHeight, 11 * 48);
    EXPECT_EQ(r.lZero1, 0);
}

TEST(DetectWaku, ResolutionsAndLayouts) {
    CImg page = whitePage(500, 500, 8, 250);
    tagKDIIMAGEINFO k = kdi(page);
    tagDETWAKUINFO r = request();
    EXPECT_EQ(DetectWaku(&k, &r), nullptr);
    EXPECT_EQ(IpGetLastError(), kWakuResolution);

    CImg colour = whitePage(500, 500, 24, 300);
    k = kdi(colour);
    EXPECT_EQ(DetectWaku(&k, &r), nullptr);
    EXPECT_EQ(IpGetLastError(), kWakuUnsupported);

    CImg blank = whitePage(500, 500, 8, 300);
    k = kdi(blank);
    r.lX = 5;
    EXPECT_EQ(DetectWaku(&k, &r), nullptr);
    EXPECT_EQ(IpGetLastError(), 0);
    EXPECT_EQ(r.lX, 0);
}

TEST(DetectLineWidth, ShortRunsAreErasedAndShortGapsJoined) {
    // The default minimum run is 2 mm (23 pixels at 300 dpi); 1 mm is 11.
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> content;
        int32_t first, last;
    } cases[] = {
        {{{100, 112}}, 0, 0},                 // a 1 mm speck: no content
        {{{100, 200}}, 100, 199},             // one run
        {{{100, 200}, {211, 300}}, 100, 299}, // joined over a 1 mm gap
        {{{100, 200}, {260, 300}}, 100, 299}, // the far run stays: a gap is not erased content
        {{{100, 200}, {300, 310}}, 100, 199}, // a trailing speck is dropped
    };
    for (const Case& c : cases) {
        CImg line = whitePage(600, 1, 1, 300);
        fill(line, 0, 0, 600, 1, 1);
        for (const auto& [from, to] : c.content)
            fill(line, from, 0, to, 1, 0);
        tagKDIIMAGEINFO k = kdi(line);
        tagDETWAKUINFO r = request();
        ASSERT_NE(DetectLineWidth(&k, &r), nullptr);
        EXPECT_EQ(r.lX, c.first);
        EXPECT_EQ(r.lWidth, c.last);
    }
}

TEST(DetectLinesWidth, CombinesThreeLines) {
    // Content on the lines at 1/6, 3/6 and 5/6 of the height; the narrowest
    // left end and the widest run decide.
    CImg map = whitePage(600, 6, 1, 300);
    fill(map, 0, 0, 600, 6, 1);
    fill(map, 100, 1, 300, 2, 0);
    fill(map, 150, 3, 450, 4, 0);
    fill(map, 200, 5, 260, 6, 0);
    tagKDIIMAGEINFO k = kdi(map);
    tagDETWAKUINFO r = request();
    ASSERT_NE(DetectLinesWidth(&k, &r), nullptr);
    EXPECT_EQ(r.lX, 100);
    EXPECT_EQ(r.lWidth, 300 - 100 + 1);
}

TEST(DetectWidth, ExtentOfGrayAndColourContent) {
    for (const int32_t depth : {8, 24}) {
        CImg page = whitePage(600, 800, depth, 300);
        fill(page, 120, 200, 480, 230, 0);
        fill(page, 150, 500, 450, 600, 0);
        fill(page, 550, 700, 555, 705, 0); // a speck far out
        tagKDIIMAGEINFO k = kdi(page);
        tagDETWAKUINFO r = request();
        ASSERT_NE(DetectWidth(&k, &r), nullptr) << depth;
        EXPECT_EQ(r.lX, 120);
        EXPECT_EQ(r.lWidth, 360);
        EXPECT_EQ(r.lY, 200);
        EXPECT_EQ(r.lHeight, 400);
    }
    CImg blank = whitePage(300, 300, 8, 300);
    tagKDIIMAGEINFO k = kdi(blank);
    tagDETWAKUINFO r = request();
    ASSERT_NE(DetectWidth(&k, &r), nullptr);
    EXPECT_EQ(r.lWidth, 0);
    EXPECT_EQ(r.lHeight, 0);

    CImg deep = whitePage(300, 300, 16, 300);
    k = kdi(deep);
    EXPECT_EQ(DetectWidth(&k, &r), nullptr);
    tagDETWAKUINFO tiny = request();
    tiny.ulSize = 16;
    k = kdi(blank);
    EXPECT_EQ(DetectWidth(&k, &tiny), nullptr);
    EXPECT_EQ(IpGetLastError(), kWakuBadRequest);
}

TEST(DetectOutline, OutlineAndMaskOfATilted) {
    // A parallelogram of content on a gray page, leaning right.
    CImg page = whitePage(400, 400, 8, 300);
    for (int32_t y = 100; y < 300; ++y)
        fill(page, 100 + (y - 100) / 4, y, 250 + (y - 100) / 4, y + 1, 0);
    tagKDIIMAGEINFO k = kdi(page);
    tagDETOUTLINEINFO info{};
    info.ulSize = kDetOutlineInfoSize;
    ASSERT_EQ(DetectOutline(&k, &info), 0);
    ASSERT_EQ(info.bOutline, 1);
    ASSERT_GE(info.lLeftCount, 2);
    EXPECT_EQ(info.pLeft[0].y, 100);
    EXPECT_EQ(info.pLeft[info.lLeftCount - 1].x, 100 + 199 / 4);
    EXPECT_EQ(info.pRight[0].x, 249);
    EXPECT_EQ(DetectOutline(&k, &info), -1); // an outline is already there
    EXPECT_EQ(IpGetLastError(), kWakuBadRequest);

    // Something outside the content is masked white, the content stays.
    fill(page, 10, 150, 20, 160, 0);
    k = kdi(page);
    ASSERT_EQ(ImageMask(&k, &info), 0);
    EXPECT_EQ(*pixelAt(page, 15, 155), 255);
    EXPECT_EQ(*pixelAt(page, 200, 200), 0);
    ReleaseOutline(&info);
    EXPECT_EQ(info.pLeft, nullptr);
}

TEST(ClipView, BitRectangleLeavesTheRestOfTheDestination) {
    CImg src = whitePage(64, 8, 1);
    fill(src, 0, 0, 64, 8, 1);
    CImg dst = whitePage(64, 8, 1);
    fill(dst, 0, 0, 64, 8, 0);
    setPixel(dst, 2, 1, 1);
    setPixel(dst, 20, 1, 1);
    tagKDIIMAGEINFO d = kdi(dst), s = kdi(src);
    tagCLIPVIEWINFO r{kClipViewInfoSize, 3, 1, 5, 0, 10, 2};
    EXPECT_EQ(ClipView(&d, &s, &r), 1);
    for (int32_t x = 0; x < 64; ++x) {
        const bool inside = x >= 3 && x < 13;
        EXPECT_EQ(bitOf(dst, x, 1), inside || x == 2 || x == 20) << x;
        EXPECT_FALSE(bitOf(dst, x, 3));
    }
    tagCLIPVIEWINFO outside{kClipViewInfoSize, 0, 0, 65, 0, 4, 4};
    EXPECT_EQ(ClipView(&d, &s, &outside), 0);
    tagCLIPVIEWINFO negative{kClipViewInfoSize, -1, 0, 0, 0, 4, 4};
    EXPECT_EQ(ClipView(&d, &s, &negative), 0);

    // Clip copies a rectangle (x, y, width, height) to the origin.
    CImageInfo to(kdi(dst).lWidth, kdi(dst).lHeight, 1, 1, 0),
        from(kdi(src).lWidth, kdi(src).lHeight, 1, 1, 0);
    std::memset(from.Info()->pImg, 0xFF, from.Info()->tImageSize);
    Kdi::tagRECT rect{8, 2, 16, 3};
    EXPECT_EQ(Clip(to, from, &rect), 1);
    EXPECT_EQ(to.PGET2(15, 2), 1);
    EXPECT_EQ(to.PGET2(16, 2), 0);
    EXPECT_EQ(to.PGET2(0, 3), 0);
}

TEST(ClipView, ColourRowsAndCropInPlace) {
    CImg src = whitePage(20, 10, 24);
    fill(src, 4, 2, 8, 5, 0x112233);
    CImg dst = whitePage(10, 10, 24);
    tagKDIIMAGEINFO d = kdi(dst), s = kdi(src);
    tagCLIPVIEWINFO r{kClipViewInfoSize, 0, 0, 4, 2, 100, 100}; // cut to both images
    ASSERT_EQ(ClipView(&d, &s, &r), 1);
    EXPECT_EQ(pixelAt(dst, 3, 2)[2], 0x33);
    EXPECT_EQ(pixelAt(dst, 4, 2)[0], 0xFF);

    tagKDIIMAGEINFO own = kdi(src);
    tagCLIPVIEWINFO crop{kClipViewInfoSize, 0, 0, 4, 2, 4, 3};
    ASSERT_EQ(ClipViewOwnBuffer(&own, &crop), 0);
    EXPECT_EQ(own.lWidth, 4);
    EXPECT_EQ(own.lHeight, 3);
    EXPECT_EQ(own.lSync, 12);
    for (int32_t i = 0; i < 12 * 3; i += 3)
        EXPECT_EQ(own.pImg[i], 0x11);
}

} // namespace
