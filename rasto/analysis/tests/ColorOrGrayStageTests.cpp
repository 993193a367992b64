/*
 * Draws synthetic pages and runs the colour, gray or black-and-white decision on them. The
 * end-to-end tests pass a page and a caller's record through the stage and read the verdict back
 * through a pointer in that record. The others call the stage's helpers directly: the records it
 * builds for the colour and gray detectors, its mapping of detector codes to stage results, and
 * the builder of the 256-entry threshold table.
 */
#include "AnalysisPages.h"
#include "analysis/DetectColorOrGray.h"

#include <gtest/gtest.h>

using namespace analysis_test;
using namespace Kdi::Rasto;

namespace {

// What the data source sends by default: sensitivity 2, amount 2, gray
// level 2; the pipeline adds slice 144 and gray thresholds 89 and 174.
struct StageSetup {
    tagDETECTCOLORORGRAYINFO settings{36, 2, 2, 0, 0, 0, 0, 2, 2};
    int32_t verdict = -1;
    // The record points at this object's own settings and verdict, so a copied StageSetup would
    // still read and write the original's members.
    tagDETECTCOLORORGRAYSTAGEINFO record{
        kDetectColorOrGrayStageInfoSize, &settings, nullptr, 144, 230, 89, 174, &verdict, {0, 0, 0}};
    explicit StageSetup(uint32_t mode) { settings.Mode = mode; }
};

// A new stage for each call, so nothing carries over between pages; the verdict comes back in s,
// not in the return value.
int run(CImg& page, StageSetup& s) {
    CDetectColorOrGray stage;
    return stage.IPInterface(page, &s.record);
}

CImg textPage(int32_t res) {
    CImg page = whitePage(res * 4, res * 5, 24, res);
    for (int32_t y = res / 2; y < res * 4; y += res / 6)
        fill(page, res / 2, y, res * 3, y + res / 50, 0x101010);
    return page;
}

CImg photoPage(int32_t res) {
    CImg page = whitePage(res * 4, res * 5, 24, res);
    for (int32_t x = res; x < res * 3; ++x) {
        // A ramp from 0 at the left edge to 254 in the last column; the multiplication below
        // copies the level into all three planes, which keeps the ramp neutral.
        const uint32_t v = uint32_t(255 * (x - res) / (2 * res));
        fill(page, x, res, x + 1, res * 3, v * 0x010101u);
    }
    return page;
}

TEST(DetectColorOrGray, VerdictByModeAndPage) {
    struct Case {
        const char* page;
        uint32_t mode;
        int32_t verdict;
    } cases[] = {
        {"text", 0, kVerdictBlackWhite}, {"photo", 0, kVerdictGray},       {"stamp", 0, kVerdictColor},
        {"text", 1, kVerdictGray},       {"photo", 2, kVerdictBlackWhite}, {"stamp", 2, kVerdictColor},
    };
    for (const int32_t res : {200, 300})
        for (const Case& c : cases) {
            // The stamp case starts as the text page and then gets a one-inch coloured square, so
            // only that square separates the two verdicts.
            CImg page = std::string(c.page) == "photo" ? photoPage(res) : textPage(res);
            if (std::string(c.page) == "stamp")
                fill(page, res * 2, res * 3, res * 3, res * 4, 0x2040D0);
            StageSetup s(c.mode);
            EXPECT_EQ(run(page, s), kIPDone);
            EXPECT_EQ(s.verdict, c.verdict) << c.page << " mode " << c.mode << " at " << res;
        }
}

TEST(DetectColorOrGray, RecordsFollowTheResolution) {
    StageSetup s(0);
    CImg low = whitePage(100, 100, 24, 200), high = whitePage(100, 100, 24, 300);
    const tagKDIIMAGEINFO l = kdi(low), h = kdi(high);
    const tagDETECT_COLOR_INFO below =
        CDetectColorOrGray::ColorRecord(l, s.settings, kColorPhasePage, nullptr);
    EXPECT_EQ(below.ulFlags, 0x10000005u); // cleanup, pair check, a quarter of the resolution
    EXPECT_EQ(below.lMode, 2);
    EXPECT_EQ(below.lTableKind, 2);
    EXPECT_EQ(CDetectColorOrGray::ColorRecord(h, s.settings, kColorPhasePage, nullptr).ulFlags, 0u);

    ColorOrGrayThresholdBuilderImp builder(4, 0);
    const tagDETECT_COLOR_INFO built =
        CDetectColorOrGray::ColorRecord(h, s.settings, kColorPhasePage, &builder);
    EXPECT_EQ(built.lMode, 3);
    EXPECT_EQ(built.btThreshold[100], 25);

    CDetectColorOrGray stage;
    // GrayRecord is given only the page, so setInfo has to come first: slice 144 and threshold 174
    // below are the values of the caller's record.
    ASSERT_EQ(stage.setInfo(high, &s.record), kIPDone);
    const tagDETECT_GRAY_INFO gray = stage.GrayRecord(h);
    // 2 mm at 300 dpi is 23.6 pixels, cut down to 23 rather than rounded.
    EXPECT_EQ(gray.lLeftMargin, 23); // 2 mm
    EXPECT_EQ(gray.btBinarizeThreshold, 144);
    EXPECT_EQ(gray.btGrayThreshold2, 174);
}

TEST(DetectColorOrGray, FailuresKeepColour) {
    // An 8-bit page cannot be tested for colour: the verdict stays colour.
    CImg gray = whitePage(200, 200, 8, 300);
    StageSetup s(0);
    EXPECT_EQ(run(gray, s), kIPBadParameter);
    EXPECT_EQ(s.verdict, kVerdictColor);

    struct Code {
        uint32_t code;
        int result;
    } codes[] = {{0, kIPDone},
                 {uint32_t(-1), kIPBadParameter},
                 {uint32_t(-2), kIPOutOfMemory},
                 {uint32_t(-7), kIPBadParameter},
                 {kGrayBadArgument, kIPBadParameter},
                 {kGrayNoMemory, kIPOutOfMemory},
                 {0x80000001u, kIPWrongState}};
    for (const Code& c : codes)
        EXPECT_EQ(CDetectColorOrGray::ResultOf(c.code), c.result) << std::hex << c.code;

    CDetectColorOrGray stage;
    s.record.ulSize = 28;
    EXPECT_EQ(stage.setInfo(gray, &s.record), kIPBadParameter);
    // A fresh setup with the right size, so that the null settings pointer alone causes the
    // refusal.
    StageSetup none(0);
    none.record.pDetectColorOrGrayInfo = nullptr;
    EXPECT_EQ(stage.setInfo(gray, &none.record), kIPBadParameter);
    EXPECT_EQ(stage.IPFirst(gray), kIPNotSupported);
}

TEST(ColorOrGrayThresholdBuilder, TablesAndOffsets) {
    struct Case {
        int32_t sensitivity;
        uint8_t at100, at200;
    } cases[] = {{4, 25, 53}, {7, 48, 105}};
    for (const Case& c : cases) {
        ColorOrGrayThresholdBuilderImp builder(c.sensitivity, 0);
        uint8_t table[256];
        ASSERT_TRUE(builder.BuildThreshold(table, 256));
        EXPECT_EQ(table[100], c.at100);
        EXPECT_EQ(table[200], c.at200);
        // The darkest entries, 0 to 30, equal their own index at both sensitivities.
        for (int v = 0; v <= 30; ++v)
            ASSERT_EQ(table[v], v);
    }
    ColorOrGrayThresholdBuilderImp builder(4, 1); // the calibration's second row
    // Starts at a value the table does not give, so the check for 0.16 proves that GetOffset wrote
    // it.
    double offset = -1;
    EXPECT_EQ(builder.GetOffset(&offset, 0), 0);
    EXPECT_DOUBLE_EQ(offset, 0.16); // the table has one row
    EXPECT_EQ(builder.GetOffset(&offset, 8), 259);
    EXPECT_EQ(builder.GetOffset(&offset, -1), 87);
    uint8_t table[256];
    EXPECT_FALSE(builder.BuildThreshold(table, 255));
    // Constructing with sensitivity 9 reports nothing; the refusal shows only when the table is
    // built.
    ColorOrGrayThresholdBuilderImp outside(9, 0);
    EXPECT_FALSE(outside.BuildThreshold(table, 256));
}

} // namespace
