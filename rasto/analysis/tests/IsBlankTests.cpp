#include "AnalysisPages.h"
#include "analysis/KdiIp/isblank.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

using namespace analysis_test;

namespace {

TEST(Rational, ComparisonsAndShortening) {
    const tagLONGRAT quarter{1, 4}, third{100, 300};
    const tagSHORTRAT alsoQuarter{250, 1000};
    EXPECT_TRUE(quarter < third);
    EXPECT_TRUE(third > alsoQuarter);
    EXPECT_TRUE(quarter == alsoQuarter);
    EXPECT_TRUE(alsoQuarter <= quarter);
    EXPECT_FALSE(alsoQuarter != quarter);

    const tagSHORTRAT s = ToSHORTRAT({100000, 400000});
    EXPECT_EQ(s.sNum, 6250);
    EXPECT_EQ(s.sDen, 25000);
    // Negative parts end too, halved by magnitude.
    const tagSHORTRAT n = ToSHORTRAT({-100000, 400000});
    EXPECT_EQ(n.sNum, -6250);
    EXPECT_EQ(n.sDen, 25000);
    const tagSHORTRAT m = ToSHORTRAT({-1, -70000});
    EXPECT_EQ(m.sDen, -35000 / 2);
    EXPECT_TRUE(ToLONGRAT(s) == quarter);
}

TEST(GetHistogram, AddsToTheRecord) {
    CImg page = whitePage(10, 4, 24);
    fill(page, 0, 0, 5, 4, 0x102030);
    tagKDIIMAGEINFO k = kdi(page);
    tagGETHISTOGRAMINFO h{};
    h.ulSize = kHistogramInfoSize;
    EXPECT_EQ(GetHistogram(&k, &h), 120);
    EXPECT_EQ(h.ulCount[0x10], 20u);
    EXPECT_EQ(h.ulCount[255], 60u);
    EXPECT_EQ(GetHistogram(&k, &h), 240);
    EXPECT_EQ(h.ulCount[0x20], 40u);
    EXPECT_EQ(h.ulTotal, 240u);

    h.ulSize = 1028;
    EXPECT_EQ(GetHistogram(&k, &h), -1);
}

tagISBLANKINFO percentRecord(uint32_t size, int16_t percent) {
    tagISBLANKINFO r{};
    r.ulSize = size;
    r.lLevel = 128;
    r.srThreshold = {percent, 0};
    return r;
}

TEST(IsBlankPageEx2, PercentageRule) {
    // 100000 pixels examined; 1000 or 10000 of them dark.
    for (const auto& [dark, measure, result] : {std::tuple{1000, 1u, 0}, std::tuple{10000, 10u, 1}}) {
        CImg page = whitePage(1000, 100, 8);
        fill(page, 0, 0, 1000, dark / 1000, 0);
        tagKDIIMAGEINFO k = kdi(page);
        tagISBLANKINFO r = percentRecord(kIsBlankInfoSize, 5);
        EXPECT_EQ(IsBlankPageEx2(&k, &r), result);
        EXPECT_EQ(r.ulMeasure, measure);
        EXPECT_EQ(r.lrCount.lNum, dark);
        EXPECT_EQ(r.lrCount.lDen, 100000);
        r.lPolarity = 1; // less ink than 100 - threshold
        r.lrCount = {};
        EXPECT_EQ(IsBlankPageEx2(&k, &r), 1);
    }
}

TEST(IsBlankPageEx2, RationalRuleAndLongRecord) {
    CImg page = whitePage(200, 100, 1);
    fill(page, 0, 0, 200, 10, 1); // a tenth of the page black
    tagKDIIMAGEINFO k = kdi(page);
    struct {
        tagISBLANKINFO info;
        uint8_t tail[12];
    } longRecord{};
    longRecord.info.ulSize = kIsBlankInfoLongSize;
    longRecord.info.srThreshold = {1, 20}; // word above 100: a rational
    std::memset(longRecord.tail, 0x5A, sizeof longRecord.tail);
    EXPECT_EQ(IsBlankPageEx2(&k, &longRecord.info), 1);
    EXPECT_EQ(longRecord.info.ulSize, kIsBlankInfoSize);
    EXPECT_EQ(longRecord.tail[0], 0x5A);
    const tagSHORTRAT measure = UnpackShortRat(longRecord.info.ulMeasure);
    EXPECT_EQ(measure.sNum, 2000);
    EXPECT_EQ(measure.sDen, 20000);

    tagISBLANKINFO stricter = longRecord.info;
    stricter.lrCount = {};
    stricter.srThreshold = {1, 5};
    EXPECT_EQ(IsBlankPageEx2(&k, &stricter), 0);
}

TEST(IsBlankPageEx2, BlackRunsAndTheirBorder) {
    CImg page = whitePage(100, 100, 1, 254); // 5 mm = 50 pixels at 254 dpi
    fill(page, 0, 0, 100, 100, 0);
    fill(page, 40, 40, 43, 43, 1); // a 3 x 3 square
    fill(page, 0, 70, 100, 71, 1); // a rule across the whole page
    tagKDIIMAGEINFO k = kdi(page);
    tagISBLANKINFO r = percentRecord(kIsBlankInfoSize, 100);
    r.ulMode = 0x1; // runs, no border rule
    IsBlankPageEx2(&k, &r);
    // The 5 mm inset leaves an area of 100 x 100 (too small to shrink):
    // the square ends 3 runs along and 3 down, the rule 100 down.
    EXPECT_EQ(r.ulHRuns, 3u);
    EXPECT_EQ(r.ulVRuns, 103u);

    tagISBLANKINFO b = percentRecord(kIsBlankInfoSize, 100);
    b.ulMode = 0x101; // with the border rule: the rule's line runs reach the ends
    IsBlankPageEx2(&k, &b);
    EXPECT_EQ(b.ulHRuns, 3u);
    EXPECT_EQ(b.ulVRuns, 103u);
    EXPECT_EQ(b.lrCount.lDen, 2 * 100 * 100 - 100);
}

TEST(IsBlankPageEx2, PagesWithoutPixels) {
    tagISBLANKINFO r = percentRecord(kIsBlankInfoSize, 5);
    CImg empty;
    tagKDIIMAGEINFO k = kdi(empty);
    EXPECT_EQ(IsBlankPageEx2(&k, &r), 0);
    EXPECT_EQ(IpGetLastError(), 8);
}

} // namespace
