/*
 * Checks DetectResolution, which answers 150, 200 or 300 according to how fine the strokes on a
 * page are, and the CDetectRes stage, which stores that answer through a pointer. A page is
 * measured either in one call or in phases: start, lines in one or more bands, result, release.
 * Between the phases the detector lives in the record's pHandle, so the same record has to be
 * passed each time.
 */
#include "AnalysisPages.h"
#include "analysis/DetectRes.h"
#include "analysis/KdiIp/DetectResolution.h"

#include <gtest/gtest.h>

using namespace analysis_test;
using namespace Kdi::Rasto;

namespace {

// Vertical black strokes of the given width every `period` columns.
CImg strokes(int32_t stroke, int32_t period, int32_t depth = 8, int32_t xres = 300, int32_t yres = 300) {
    CImg page = whitePage(900, 900, depth, xres);
    // whitePage takes a single resolution, so a different vertical one has to be set afterwards.
    infoOf(page).lYResolution = yres;
    // The bound keeps the last stroke whole: with width 8 and period 16 it starts at column 884
    // and ends before 892.
    for (int32_t x = 4; x + stroke < 900; x += period)
        fill(page, x, 0, x + stroke, 900, 0);
    return page;
}

// The margins and the handle stay zero, so the request covers the full page and starts without a
// detector.
tagDETECT_RESOLUTION_INFO request(CImg& page, int32_t type) {
    tagDETECT_RESOLUTION_INFO r{};
    r.ulSize = kDetectResolutionInfoSize;
    r.lType = type;
    r.lWidth = infoOf(page).lWidth;
    r.lHeight = infoOf(page).lHeight;
    r.lXResolution = infoOf(page).lXResolution;
    r.lYResolution = infoOf(page).lYResolution;
    return r;
}

int32_t detect(CImg& page) {
    tagKDIIMAGEINFO k = kdi(page);
    tagDETECT_RESOLUTION_INFO r = request(page, kDetectResAllInOne);
    EXPECT_EQ(DetectResolution(&k, &r), 0);
    // The one-call form leaves no detector behind, so no release has to follow.
    EXPECT_EQ(r.pHandle, nullptr);
    return r.lResultResolution;
}

TEST(DetectResolution, StrokeWidthDecides) {
    struct Case {
        const char* what;
        int32_t stroke, period, xres, yres, result;
    } cases[] = {
        {"thick print", 8, 16, 300, 300, 150},
        {"thick print at 200 dpi", 8, 16, 200, 200, 150},
        {"two-pixel strokes", 2, 8, 300, 300, 200},
        {"one-pixel strokes", 1, 8, 300, 300, 300},
        {"one-pixel strokes, 300 x 200", 1, 8, 300, 200, 200},
    };
    for (const Case& c : cases) {
        CImg page = strokes(c.stroke, c.period, 8, c.xres, c.yres);
        EXPECT_EQ(detect(page), c.result) << c.what;
    }
    CImg blank = whitePage(900, 900, 8, 300);
    // With no strokes to measure, the lowest answer is given.
    EXPECT_EQ(detect(blank), 150);
}

TEST(DetectResolution, ColourIsMeasuredByItsGray) {
    CImg gray = strokes(1, 8, 8), colour = strokes(1, 8, 24);
    EXPECT_EQ(detect(colour), detect(gray));
}

TEST(DetectResolution, BandsGiveTheSameAsOnePage) {
    CImg page = whitePage(900, 900, 8, 300);
    // The fixed seed draws the same rectangles on every run. The largest is 6 x 9 pixels and
    // starts at 879 at most, so all stay within the 900 x 900 page.
    uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t(seed % 880), y = int32_t((seed >> 12) % 880),
                      w = 1 + int32_t((seed >> 24) % 6);
        fill(page, x, y, x + w, y + 3 + w, 0);
    }
    tagKDIIMAGEINFO whole = kdi(page);
    tagDETECT_RESOLUTION_INFO once = request(page, kDetectResAllInOne);
    ASSERT_EQ(DetectResolution(&whole, &once), 0);

    tagDETECT_RESOLUTION_INFO r = request(page, kDetectResStart);
    // Start, result and release take no image; the page's size and resolution come from the
    // record.
    ASSERT_EQ(DetectResolution(nullptr, &r), 0);
    ASSERT_NE(r.pHandle, nullptr);
    // The refused second start must leave the running detector intact, because the bands below go
    // on using it.
    EXPECT_EQ(DetectResolution(nullptr, &r), kDetectResInvalid); // started twice
    r.lType = kDetectResLines;
    // The bands follow each other without gap or overlap: 333 + 1 + 566 = 900 lines, the height
    // given at the start.
    for (const auto& [first, lines] : {std::pair{0, 333}, std::pair{333, 1}, std::pair{334, 566}}) {
        tagKDIIMAGEINFO band = whole;
        band.pImg += int64_t(first) * band.lSync;
        band.lHeight = lines;
        band.tImageSize = uint32_t(band.lSync) * lines;
        ASSERT_EQ(DetectResolution(&band, &r), 0);
        if (first == 0) {
            r.lType = kDetectResResult;
            // Asking too early is refused but does not end the measurement: the remaining bands
            // are still accepted.
            EXPECT_EQ(DetectResolution(nullptr, &r), kDetectResInvalid); // lines missing
            r.lType = kDetectResLines;
        }
    }
    r.lType = kDetectResResult;
    ASSERT_EQ(DetectResolution(nullptr, &r), 0);
    EXPECT_EQ(r.lResultResolution, once.lResultResolution);
    EXPECT_EQ(r.ulXEdgeCount, once.ulXEdgeCount);
    EXPECT_EQ(r.ulYEdgeCount, once.ulYEdgeCount);
    // Without this check, the equal counts above could be nothing more than two zeros.
    EXPECT_GT(r.ulYEdgeCount, 0u);
    r.lType = kDetectResRelease;
    EXPECT_EQ(DetectResolution(nullptr, &r), 0);
    EXPECT_EQ(r.pHandle, nullptr);
}

TEST(DetectResolution, RefusedRecordsAndImages) {
    CImg page = strokes(2, 8);
    tagKDIIMAGEINFO k = kdi(page);
    tagDETECT_RESOLUTION_INFO r = request(page, kDetectResAllInOne);
    r.lLeftMargin = 500;
    // 500 + 400 is exactly the page's width of 900.
    r.lRightMargin = 400; // no width left
    EXPECT_EQ(DetectResolution(&k, &r), kDetectResInvalid);

    r = request(page, kDetectResAllInOne);
    r.lYResolution = 0;
    EXPECT_EQ(DetectResolution(&k, &r), kDetectResInvalid);

    r = request(page, kDetectResAllInOne);
    r.lWidth = 1000; // wider than the image's lines
    EXPECT_EQ(DetectResolution(&k, &r), kDetectResInvalid);

    CImg bits = whitePage(900, 900, 1, 300);
    tagKDIIMAGEINFO b = kdi(bits);
    r = request(bits, kDetectResAllInOne);
    EXPECT_EQ(DetectResolution(&b, &r), kDetectResInvalid);

    r = request(page, kDetectResLines);
    EXPECT_EQ(DetectResolution(&k, &r), kDetectResInvalid); // no detector
    r.lType = 9;
    // An unknown type is answered with 0 and not refused, but the record's size is still checked:
    // the same type fails below once the size is wrong.
    EXPECT_EQ(DetectResolution(&k, &r), 0);
    r.ulSize = 52;
    EXPECT_EQ(DetectResolution(&k, &r), kDetectResInvalid);
}

TEST(DetectRes, StageWritesTheResolution) {
    CImg page = strokes(1, 8);
    int32_t found = -1;
    tagDETECTRESSTAGEINFO record{kDetectResStageInfoSize, &found, 0, 0, 0, 0};
    CDetectRes stage;
    EXPECT_EQ(stage.IPInterface(page, &record), kIPDone);
    EXPECT_EQ(found, 300);

    CImg unequal = strokes(1, 8, 8, 300, 200);
    // Setting the value back to -1 shows that a refused page leaves the caller's variable
    // untouched.
    found = -1;
    // The stage is stricter than DetectResolution, which accepts 300 x 200 dpi and answers 200.
    EXPECT_EQ(stage.IPInterface(unequal, &record), kIPNotSupported);
    EXPECT_EQ(found, -1);

    record.ulSize = 28;
    EXPECT_EQ(stage.setInfo(page, &record), kIPBadParameter);
    EXPECT_EQ(stage.IPFirst(page), kIPNotSupported);
}

} // namespace
