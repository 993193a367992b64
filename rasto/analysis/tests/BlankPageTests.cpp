#include "AnalysisPages.h"
#include "analysis/BlankSkipThresh.h"
#include "analysis/IsBlankPage.h"
#include "analysis/KdiIp/CountEdge.h"
#include "analysis/KdiIp/InkMarks.h"

#include <gtest/gtest.h>

using namespace analysis_test;
using namespace Kdi::Rasto;

namespace {

TEST(BlankSkipThresh, CurvesByDepthLevelAndResolution) {
    struct Case {
        int32_t level, depth, resolution, threshold;
    } cases[] = {
        {0, 8, 200, 0},      {10, 8, 200, 571},    {15, 8, 300, 1605},    {10, 24, 600, 3623},
        {10, 24, 240, 1449}, {20, 1, 150, 1356},   {100, 1, 300, 220000}, {35, 8, 400, 5858},
        {50, 1, 400, 10540}, {75, 24, 200, 38934}, {10, 1, 1200, 6540},   {10, 16, 300, 0},
        {-10, 8, 200, -571}, {150, 8, 150, 74166},
    };
    // The line through two points is computed in floating point, which can
    // land just below an end point: level 50 at 400 dpi gives 10540.
    for (const Case& c : cases)
        EXPECT_EQ(BlankSkipThresh::GetThresh(c.level, c.depth, c.resolution), c.threshold)
            << c.level << " " << c.depth << " " << c.resolution;
}

// The 24-byte record as the pipeline builds it.
struct Verdict {
    uint8_t blank = 0xEE;
    tagISBLANKPAGESTAGEINFO record{kIsBlankPageStageInfoSize, 0, 10, 0, nullptr, 128, 128};
    explicit Verdict(int32_t level) {
        record.lBlankSkipSlice = level;
        record.pResult = &blank;
    }
};

int judge(CImg& page, Verdict& v) {
    CIsBlankPage stage(257, CIsBlankPage::DEFAULTBLANKSKIPPLUS, false);
    return stage.IPInterface(page, &v.record);
}

// A 1-bit page at 300 dpi with `dots` lone black dots inside the margins;
// each dot makes 2 X and 2 Y edges.
CImg bilevelWithDots(int32_t dots) {
    CImg page = whitePage(1200, 1500, 1, 300);
    for (int32_t i = 0; i < dots; ++i)
        setPixel(page, 100 + (i % 100) * 6, 100 + (i / 100) * 4, 1);
    return page;
}

TEST(IsBlankPage, VerdictAgainstTheThreshold) {
    // Level 10 at 300 dpi, 1 bit: threshold 1484, reached exactly by 371 dots.
    struct Case {
        int32_t dots;
        uint8_t blank;
    } cases[] = {{0, 1}, {371, 1}, {372, 0}, {600, 0}};
    for (const Case& c : cases) {
        CImg page = bilevelWithDots(c.dots);
        Verdict v(10);
        EXPECT_EQ(judge(page, v), kIPDone);
        EXPECT_EQ(v.blank, c.blank) << c.dots;
    }
}

TEST(IsBlankPage, LevelZeroKeepsEveryPageUnread) {
    CImg page = whitePage(400, 400, 8, 200);
    fill(page, 0, 0, 400, 400, 0);
    for (int32_t y = 0; y < 400; y += 2)
        fill(page, 0, y, 400, y + 1, 255);
    Verdict v(0);
    EXPECT_EQ(judge(page, v), kIPDone);
    EXPECT_EQ(v.blank, 0);
}

TEST(IsBlankPage, MarksWithinTheMarginDoNotCount) {
    // 5 mm at 200 dpi is 39 pixels.
    CImg page = whitePage(800, 1000, 1, 200);
    fill(page, 0, 0, 800, 38, 1);     // a black band along the top
    fill(page, 770, 0, 800, 1000, 1); // and one along the right side
    Verdict v(10);
    EXPECT_EQ(judge(page, v), kIPDone);
    EXPECT_EQ(v.blank, 1);
    fill(page, 400, 500, 401, 700, 1); // a 200-line stroke in the middle: 400 X edges
    fill(page, 300, 300, 301, 600, 1); // and another of 300 lines
    Verdict w(10);
    EXPECT_EQ(judge(page, w), kIPDone);
    EXPECT_EQ(w.blank, 0);
}

// A white gray page at 300 dpi as a cropped scan delivers it: a dashed dark
// line of the sheet's edge along its left side and top, and dust dots of
// 0.5 mm.
CImg croppedBlankPage() {
    CImg page = whitePage(2400, 3300, 8, 300);
    for (int32_t y = 0; y < 3300; ++y)
        fill(page, 0, y, 3, y + 1, (y / 6) % 2 == 0 ? 100 : 170);
    for (int32_t x = 0; x < 2400; ++x)
        fill(page, x, 0, x + 1, 3, (x / 6) % 2 == 0 ? 100 : 170);
    for (const auto& [x, y] : {std::pair{700, 900}, std::pair{1500, 2100}, std::pair{1100, 2900}})
        fill(page, x, y, x + 6, y + 6, 90);
    return page;
}

// A disc (or, with a stroke width, a ring) of `value` centred at (cx, cy).
void disc(CImg& page, int32_t cx, int32_t cy, int32_t r, uint32_t value, int32_t stroke = 0) {
    for (int32_t y = cy - r; y <= cy + r; ++y)
        for (int32_t x = cx - r; x <= cx + r; ++x) {
            const int32_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 <= r * r && (stroke == 0 || d2 >= (r - stroke) * (r - stroke)))
                setPixel(page, x, y, value);
        }
}

TEST(IsBlankPage, SmallInkMarksKeepThePage) {
    // At 300 dpi on the 2400 x 3300 page above: a millimetre is 11.8 pixels.
    struct Case {
        const char* what;
        void (*draw)(CImg&);
        uint8_t blank;
    } cases[] = {
        {"nothing but dust", [](CImg&) {}, 1},
        {"a pen stroke of 0.3 x 10 mm", [](CImg& p) { fill(p, 900, 1500, 1018, 1504, 40); }, 0},
        {"a digit stroke of an 8 pt page number", [](CImg& p) { fill(p, 1200, 3000, 1203, 3024, 40); }, 0},
        {"a speck of 1 mm", [](CImg& p) { fill(p, 500, 500, 512, 512, 40); }, 1},
        {"a faint pencil line, 45 under the paper", [](CImg& p) { fill(p, 600, 1800, 1400, 1803, 210); }, 0},
        {"show-through, 15 under the paper",
         [](CImg& p) {
             for (int32_t y = 400; y < 3000; y += 60)
                 fill(p, 300, y, 2100, y + 20, 240);
         },
         1},
        {"punch holes of 6 mm seen on a black belt",
         [](CImg& p) {
             disc(p, 142, 1177, 35, 20);
             disc(p, 142, 2122, 35, 20);
         },
         1},
        {"punch holes seen on a white belt: the cut edge's shadow",
         [](CImg& p) {
             disc(p, 142, 1177, 35, 170, 3);
             disc(p, 142, 2122, 35, 170, 3);
         },
         1},
        {"a 6 mm dot in the middle of the page", [](CImg& p) { disc(p, 1200, 1650, 35, 20); }, 0},
        {"a small round stamp with lettering, near the top",
         [](CImg& p) {
             disc(p, 1200, 177, 41, 20, 3);
             fill(p, 1175, 172, 1225, 182, 20);
         },
         0},
        {"a wedge of belt in a corner, 9 mm wide, 60 mm long",
         [](CImg& p) {
             for (int32_t y = 2600; y < 3300; ++y)
                 fill(p, 2400 - 106 * (y - 2600) / 700, y, 2400, y + 1, 25);
         },
         1},
        {"a stroke from the border 20 mm into the page", [](CImg& p) { fill(p, 0, 1600, 236, 1605, 40); }, 0},
    };
    for (const Case& c : cases) {
        CImg page = croppedBlankPage();
        c.draw(page);
        Verdict v(10);
        EXPECT_EQ(judge(page, v), kIPDone);
        EXPECT_EQ(v.blank, c.blank) << c.what;
    }
}

// The gray page's cells, gathered in bands of `band` lines.
Analysis::InkCells grayInkOf(CImg& gray, int32_t band) {
    const tagKDIIMAGEINFO page = kdi(gray);
    Analysis::InkCells cells;
    EXPECT_TRUE(cells.start(page.lWidth, 0, page.lWidth, 0, page.lXResolution, page.lYResolution));
    for (int32_t y = 0; y < page.lHeight; y += band)
        cells.add(page, y, std::min(page.lHeight, y + band));
    cells.finish();
    return cells;
}

// The 1-bit page the slice at 128 makes of a gray one.
CImg sliced(CImg& gray) {
    const tagKDIIMAGEINFO g = kdi(gray);
    CImg bits = whitePage(g.lWidth, g.lHeight, 1, g.lXResolution);
    for (int32_t y = 0; y < g.lHeight; ++y)
        for (int32_t x = 0; x < g.lWidth; ++x)
            if (g.pImg[int64_t(y) * g.lSync + x] < 128)
                setPixel(bits, x, y, 1);
    return bits;
}

TEST(IsBlankPage, BilevelPageIsJudgedWithTheGrayInkItLost) {
    struct Case {
        const char* what;
        int32_t y0, y1; // a faint line across lines [y0, y1), if any
        int32_t band;   // lines gathered at a time
        uint8_t blank;
    } cases[] = {
        {"a blank page", 0, 0, 3300, 1},
        {"a faint pencil line", 1800, 1803, 3300, 0},
        // Bands that end inside a row of cells and inside the line.
        {"the line across a band's end", 1801, 1804, 37, 0},
        {"the line across a band's end, small bands", 1801, 1804, 3, 0},
    };
    for (const Case& c : cases) {
        CImg gray = croppedBlankPage();
        if (c.y1 > c.y0)
            fill(gray, 600, c.y0, 1400, c.y1, 210);
        CImg bits = sliced(gray);
        const Analysis::InkCells cells = grayInkOf(gray, c.band);
        ASSERT_TRUE(cells.covers(2400, 3300));
        CIsBlankPage stage(257, CIsBlankPage::DEFAULTBLANKSKIPPLUS, false);
        stage.setGrayInk(&cells);
        Verdict v(10);
        EXPECT_EQ(stage.IPInterface(bits, &v.record), kIPDone);
        EXPECT_EQ(v.blank, c.blank) << c.what;
    }
}

TEST(IsBlankPage, GrayInkOfAnotherPageIsNotUsed) {
    // Cells of another size, or not gathered to the page's end, say nothing
    // of this page: its own verdict stands.
    CImg gray = croppedBlankPage();
    fill(gray, 600, 1800, 1400, 1803, 210);
    CImg bits = sliced(gray);
    const tagKDIIMAGEINFO page = kdi(gray);
    Analysis::InkCells narrower, unfinished;
    ASSERT_TRUE(narrower.start(page.lWidth, 0, page.lWidth, 0, 300, 300));
    narrower.add(page, 0, 3000);
    narrower.finish();
    ASSERT_TRUE(unfinished.start(page.lWidth, 0, page.lWidth, 0, 300, 300));
    unfinished.add(page, 0, 3300);
    for (const Analysis::InkCells* cells : {&narrower, &unfinished}) {
        EXPECT_TRUE(cells->ready() == (cells == &narrower));
        CIsBlankPage stage(257, CIsBlankPage::DEFAULTBLANKSKIPPLUS, false);
        stage.setGrayInk(cells);
        Verdict v(10);
        EXPECT_EQ(stage.IPInterface(bits, &v.record), kIPDone);
        EXPECT_EQ(v.blank, 1);
    }
    // A band of another width stops the gathering.
    Analysis::InkCells cells;
    ASSERT_TRUE(cells.start(page.lWidth + 8, 0, page.lWidth + 8, 0, 300, 300));
    cells.add(page, 0, 3300);
    cells.finish();
    EXPECT_FALSE(cells.ready());
}

TEST(IsBlankPage, NarrowPageIsCountedWhole) {
    // 60 pixels at 200 dpi are less than twice the margin.
    CImg page = whitePage(60, 1000, 1, 200);
    for (int32_t y = 0; y < 1000; y += 2)
        setPixel(page, 2, y, 1);
    Verdict v(10);
    EXPECT_EQ(judge(page, v), kIPDone);
    EXPECT_EQ(v.blank, 0); // 500 dots near the border: 2000 edges
}

TEST(IsBlankPage, UnreadablePagesAreKept) {
    // A depth the edge count does not read is never judged blank.
    CImg deep = whitePage(200, 200, 16, 200);
    Verdict v(50);
    EXPECT_EQ(judge(deep, v), kIPDone);
    EXPECT_EQ(v.blank, 0);

    CImg empty;
    Verdict e(10);
    EXPECT_EQ(judge(empty, e), kIPBadParameter);
    EXPECT_EQ(e.blank, 0);
}

TEST(IsBlankPage, RecordSizesAndBands) {
    CImg page = whitePage(100, 100, 8, 200);
    for (const uint32_t size : {20u, 28u}) {
        Verdict v(10);
        v.record.ulSize = size;
        CIsBlankPage stage;
        EXPECT_EQ(stage.setInfo(page, &v.record), kIPBadParameter);
        EXPECT_EQ(v.blank, 0xEE);
    }
    CIsBlankPage stage;
    EXPECT_EQ(stage.getName(), std::string("IsBlankPage"));
    EXPECT_EQ(stage.IPFirst(page), kIPNotSupported);
    EXPECT_EQ(stage.IPLast(page), kIPNotSupported);
}

TEST(IsBlankPage, BitAndEdgeVariantCountsBlackRuns) {
    // Measure: black runs / (resolution / 100 + addend); blank below the
    // record's threshold word.
    CImg page = whitePage(800, 1000, 1, 200);
    for (int32_t i = 0; i < 40; ++i)
        setPixel(page, 100 + 10 * i, 500, 1); // 40 lone dots: 80 runs
    for (const auto& [threshold, blank] : {std::pair{41, 1}, std::pair{40, 0}}) {
        Verdict v(10);
        v.record.lThreshold = threshold;
        CIsBlankPage stage;
        ASSERT_EQ(stage.setInfo(page, &v.record), kIPDone);
        EXPECT_EQ(stage.IsBlankPageForBin(page), kIPDone);
        EXPECT_EQ(v.blank, blank) << threshold;
    }
}

} // namespace
