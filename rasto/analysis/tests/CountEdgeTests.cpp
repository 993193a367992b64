#include "AnalysisPages.h"
#include "analysis/KdiIp/CountEdge.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

using namespace analysis_test;

namespace {

struct Counts {
    int result;
    uint32_t x, y;
};

Counts count(CImg& page, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind = 10) {
    tagKDIIMAGEINFO k = kdi(page);
    tagCOUNT_EDGE_INFO info{kCountEdgeInfoSize, kind, 128, 128, left, top, right, bottom, 7, 9};
    const int r = CountEdge(&k, &info);
    return {r, info.ulXEdge, info.ulYEdge};
}

Counts countAll(CImg& page) {
    return count(page, 0, 0, infoOf(page).lWidth, infoOf(page).lHeight);
}

TEST(CountEdge, UniformBilevelPagesHaveNoEdges) {
    for (const uint32_t colour : {0u, 1u}) {
        CImg page = whitePage(45, 20, 1); // 45 leaves fill bits after the last pixel
        fill(page, 0, 0, 45, 20, colour);
        for (const auto& r :
             {std::array{0, 0, 45, 20}, std::array{3, 2, 40, 17}, std::array{44, 19, 45, 20}}) {
            const Counts c = count(page, r[0], r[1], r[2], r[3]);
            EXPECT_EQ(c.result, 0);
            EXPECT_EQ(c.x, 0u) << colour;
            EXPECT_EQ(c.y, 0u) << colour;
        }
    }
}

TEST(CountEdge, LinesGiveTwoEdgesAcrossThem) {
    CImg vertical = whitePage(40, 30, 1);
    fill(vertical, 10, 0, 11, 30, 1);
    EXPECT_EQ(countAll(vertical).x, 2u * 30);
    EXPECT_EQ(countAll(vertical).y, 0u);

    CImg horizontal = whitePage(40, 30, 1);
    fill(horizontal, 0, 10, 40, 11, 1);
    EXPECT_EQ(countAll(horizontal).y, 2u * 40);
    EXPECT_EQ(countAll(horizontal).x, 0u);
}

TEST(CountEdge, RightBorderMakesNoEdge) {
    CImg page = whitePage(40, 30, 1);
    setPixel(page, 39, 5, 1);
    const Counts c = countAll(page);
    EXPECT_EQ(c.x, 1u); // only against its left neighbour
    EXPECT_EQ(c.y, 2u);
}

TEST(CountEdge, EdgesStartingInTheIgnoredAreaAreLeftOut) {
    CImg page = whitePage(40, 30, 1);
    fill(page, 0, 10, 40, 11, 1); // a rule on line 10
    // Lines 0-9 counted: the edge between line 9 and the rule counts, the
    // one below the rule starts on ignored line 10.
    EXPECT_EQ(count(page, 0, 0, 40, 10).y, 40u);
    EXPECT_EQ(count(page, 0, 0, 40, 11).y, 80u);
    EXPECT_EQ(count(page, 0, 11, 40, 30).y, 0u);

    CImg column = whitePage(40, 30, 1);
    fill(column, 10, 0, 11, 30, 1);
    EXPECT_EQ(count(column, 0, 0, 10, 30).x, 30u); // pixel 9 against the line
    EXPECT_EQ(count(column, 11, 0, 40, 30).x, 0u);
}

TEST(CountEdge, ColourWithEqualPlanesCountsAsItsGrayPlane) {
    CImg gray = whitePage(120, 90, 8);
    CImg colour = whitePage(120, 90, 24);
    for (const auto& [x0, y0, x1, y1, level] :
         {std::array{20, 20, 60, 30, 10}, std::array{70, 40, 90, 80, 60}}) {
        fill(gray, x0, y0, x1, y1, uint32_t(level));
        fill(colour, x0, y0, x1, y1, uint32_t(level) * 0x010101u);
    }
    const Counts g = countAll(gray), c = countAll(colour);
    ASSERT_EQ(g.result, 0);
    EXPECT_GT(g.x + g.y, 0u);
    EXPECT_EQ(c.x, g.x);
    EXPECT_EQ(c.y, g.y);
}

TEST(CountEdge, OtherDepthsCountNothingAndKeepTheCallersWords) {
    CImg page = whitePage(40, 30, 16);
    fill(page, 5, 5, 20, 20, 0);
    const Counts c = countAll(page);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.x, 7u);
    EXPECT_EQ(c.y, 9u);
}

TEST(CountEdge, RecordSizes) {
    CImg page = whitePage(40, 30, 1);
    fill(page, 10, 0, 11, 30, 1);
    tagKDIIMAGEINFO k = kdi(page);
    tagCOUNT_EDGE_INFO shortRecord{39, 10, 128, 128, 0, 0, 40, 30, 7, 9};
    EXPECT_EQ(CountEdge(&k, &shortRecord), -1);
    EXPECT_EQ(IpGetLastError(), -1);
    EXPECT_EQ(shortRecord.ulXEdge, 7u);

    struct {
        tagCOUNT_EDGE_INFO info;
        uint32_t after;
    } longer{{44, 10, 128, 128, 0, 0, 40, 30, 0, 0}, 0xABCD};
    EXPECT_EQ(CountEdge(&k, &longer.info), 0);
    EXPECT_EQ(longer.info.ulXEdge, 60u);
    EXPECT_EQ(longer.after, 0xABCDu);
}

TEST(CountEdge, BoundsOutsideThePageAreClipped) {
    CImg bits = whitePage(40, 30, 1);
    fill(bits, 10, 0, 11, 30, 1);
    const Counts wide = count(bits, -50, -5, 100000, 100000);
    EXPECT_EQ(wide.result, 0);
    EXPECT_EQ(wide.x, 60u);

    CImg gray = whitePage(64, 48, 8);
    fill(gray, 16, 16, 40, 32, 0);
    const Counts inside = countAll(gray), outside = count(gray, -8, -8, 1 << 30, 1 << 30);
    EXPECT_EQ(outside.result, 0);
    EXPECT_EQ(outside.x, inside.x);
    EXPECT_EQ(outside.y, inside.y);
}

TEST(CountEdge, RefusesPagesWhoseLinesDoNotFitTheBlock) {
    CImg page = whitePage(40, 30, 8);
    tagKDIIMAGEINFO k = kdi(page);
    k.tImageSize = uint32_t(k.lSync) * 10; // claims 30 lines, holds 10
    tagCOUNT_EDGE_INFO info{kCountEdgeInfoSize, 10, 128, 128, 0, 0, 40, 30, 0, 0};
    EXPECT_EQ(CountEdge(&k, &info), -1);
    k = kdi(page);
    k.pImg = nullptr;
    EXPECT_EQ(CountEdge(&k, &info), -1);
    EXPECT_EQ(IpGetLastError(), -1);
}

// A colour page counts as the mean of its three planes counted as gray
// pages. The edge binariser takes a colour plane a band of lines at a time:
// heights around the bands' ends and below one block.
TEST(CountEdge, ColourCountsAsTheMeanOfItsPlanes) {
    for (const int32_t width : {9, 45})
        for (const int32_t height : {7, 8, 67, 68, 71, 72, 73, 140}) {
            CImg colour = whitePage(width, height, 24);
            CImg planes[3] = {whitePage(width, height, 8), whitePage(width, height, 8),
                              whitePage(width, height, 8)};
            // Tiles of 5 by 3 pixels at levels of their own in each plane.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t tile = uint32_t(x / 5 * 131 + y / 3 * 977) * 2654435761u;
                    const uint32_t rgb = (tile >> 8) & 0xFFFFFFu;
                    setPixel(colour, x, y, rgb);
                    for (int p = 0; p < 3; ++p)
                        setPixel(planes[p], x, y, (rgb >> (16 - 8 * p)) & 0xFFu);
                }
            uint64_t x = 0, y = 0;
            for (CImg& plane : planes) {
                const Counts c = countAll(plane);
                ASSERT_EQ(c.result, 0);
                x += c.x;
                y += c.y;
            }
            const Counts c = countAll(colour);
            ASSERT_EQ(c.result, 0);
            EXPECT_EQ(c.x, x / 3) << width << " x " << height;
            EXPECT_EQ(c.y, y / 3) << width << " x " << height;
            if (height >= 68) {
                EXPECT_GT(c.x + c.y, 0u) << "a page without edges tests nothing";
            }
        }
}

// The blank check asks only whether a page has more than so many edges: a
// colour page may stop counting after a plane, but only once the planes
// counted already put it past that many, and below it the count is whole.
TEST(CountEdge, CountBeyondALimitIsWholeUpToIt) {
    CImg colour = whitePage(120, 90, 24);
    // Each plane sees other boxes, so that the planes' counts differ.
    fill(colour, 10, 10, 50, 40, 0x00FF10u);
    fill(colour, 60, 20, 110, 30, 0x2000FFu);
    fill(colour, 30, 50, 90, 80, 0xFF4000u);
    const Counts all = countAll(colour);
    ASSERT_EQ(all.result, 0);
    const uint64_t whole = uint64_t(all.x) + all.y;
    ASSERT_GT(whole, 0u);
    for (const uint64_t enough : {uint64_t(0), whole / 3, whole - 1, whole, whole + 100, UINT64_MAX}) {
        tagKDIIMAGEINFO k = kdi(colour);
        tagCOUNT_EDGE_INFO info{kCountEdgeInfoSize, 10, 128, 128, 0, 0, 120, 90, 7, 9};
        ASSERT_EQ(Kdi::Rasto::Analysis::CountEdgeBeyond(&k, &info, enough), 0);
        const uint64_t got = uint64_t(info.ulXEdge) + info.ulYEdge;
        if (enough >= whole) {
            EXPECT_EQ(info.ulXEdge, all.x) << enough;
            EXPECT_EQ(info.ulYEdge, all.y) << enough;
        } else {
            EXPECT_GT(got, enough);
            EXPECT_LE(got, whole);
        }
    }
}

} // namespace
