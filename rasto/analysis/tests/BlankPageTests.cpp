#include "AnalysisPages.h"
#include "analysis/BlankSkipThresh.h"
#include "analysis/IsBlankPage.h"
#include "analysis/KdiIp/CountEdge.h"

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

TEST(IsBlankPage, SmallInkMarksKeepThePage) {
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1; // a dark mark, at 300 dpi
        uint8_t blank;
    } cases[] = {
        {"nothing but dust", 0, 0, 0, 0, 1},
        {"a pen stroke of 0.3 x 10 mm", 900, 1500, 1018, 1504, 0},
        {"a digit stroke of an 8 pt page number", 1200, 3000, 1203, 3024, 0},
        {"a speck of 1 mm", 500, 500, 512, 512, 1},
    };
    for (const Case& c : cases) {
        CImg page = croppedBlankPage();
        if (c.x1 > c.x0)
            fill(page, c.x0, c.y0, c.x1, c.y1, 40);
        Verdict v(10);
        EXPECT_EQ(judge(page, v), kIPDone);
        EXPECT_EQ(v.blank, c.blank) << c.what;
    }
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
