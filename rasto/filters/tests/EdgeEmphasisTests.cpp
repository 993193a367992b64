/*
 * Holds edge emphasis to results worked out by hand, to its own whole-page output and to its
 * table-driven kernel. buildEmphasisEdgeV3Info turns a level and a sample count into the record
 * that CEmphasisEdge takes: two thresholds, each with a fraction. The stage compares a sample with
 * its side neighbours, scales the response by that rule and adds it to the sample. A line needs
 * the one below it, so banded runs hold a line back for the next band. The kernel tests go below
 * the stage to the rule, its table and the vector rows.
 */
#include "TonePages.h"
#include "filters/KdiIp/EdgeFunc.h"
#include "filters/KdiIp/EdgeWindow.h"
#include "filters/RastoQXTamrin/EmphasisEdge.h"
#include "filters/RastoQXTamrin/EmphasisEdgeParameters.h"

#include <gtest/gtest.h>

using namespace tone_test;
using namespace Kdi::Rasto;

namespace {

tagEMPHASISEDGEV3INFO recordFor(uint32_t level, int32_t spp) {
    tagEMPHASISEDGEV3INFO info{};
    EXPECT_TRUE(buildEmphasisEdgeV3Info(level, spp, info)) << level;
    return info;
}

// The stage run over a whole page; answers its result.
int emphasise(CImg& page, tagEMPHASISEDGEV3INFO info) {
    CEmphasisEdge stage;
    return stage.IPInterface(page, &info);
}

std::vector<uint8_t> flat(size_t n, uint8_t v) {
    return std::vector<uint8_t>(n, v);
}

} // namespace

TEST(EdgeEmphasisParameters, RecordOfALevel) {
    tagEMPHASISEDGEV3INFO info{};
    ASSERT_TRUE(buildEmphasisEdgeV3Info(3, 1, info));
    // Comparing raw memory pins the field order as well as the values; 11 words of 4 bytes make
    // the 44 in the third one. The last six words are the two steps of the rule: a response of 240
    // is above 224 and gives 240 / 8 = 30, while 200 is only above 192 and gives 200 / 32 = 6.
    const int32_t words[11] = {0, 0, 44, 3, 1, 224, 1, 8, 192, 1, 32};
    EXPECT_EQ(0, std::memcmp(&info, words, sizeof words));
    ASSERT_TRUE(buildEmphasisEdgeV3Info(1, 3, info));
    EXPECT_EQ(info.lNumerator2, -1);
}

TEST(EdgeEmphasisParameters, LevelsWithoutParametersDoNotRun) {
    tagEMPHASISEDGEV3INFO info{};
    EXPECT_FALSE(buildEmphasisEdgeV3Info(1, 1, info)) << "gray level 1 is all zero";
    EXPECT_FALSE(buildEmphasisEdgeV3Info(2, 3, info)) << "colour level 2 is all zero";
    // Outside the tables: no emphasis rather than a read past them.
    for (uint32_t level : {0u, 6u, 0xFFFFFFFFu})
        for (int32_t spp : {1, 3})
            EXPECT_FALSE(buildEmphasisEdgeV3Info(level, spp, info)) << level;
}

TEST(EdgeEmphasisStage, FlatAreasStayAtEveryLevel) {
    // Gray level 1 is left out here, and colour level 2 below, because they have no parameters and
    // recordFor would fail.
    for (uint32_t level : {2u, 3u, 4u, 5u}) {
        CImg gray = makePage(6, 5, 8, 1, 0, flat(30, 97));
        ASSERT_EQ(emphasise(gray, recordFor(level, 1)), 0);
        EXPECT_EQ(bytesOf(gray), flat(30, 97)) << level;
    }
    for (uint32_t level : {1u, 3u, 4u, 5u}) {
        for (uint32_t order : {0u, 1u}) {
            CImg colour = makePage(4, 3, 8, 3, order, flat(36, 150));
            ASSERT_EQ(emphasise(colour, recordFor(level, 3)), 0);
            EXPECT_EQ(bytesOf(colour), flat(36, 150)) << level << " order " << order;
        }
    }
}

TEST(EdgeEmphasisStage, BorderPixelsWeighTheNeighboursThatExist) {
    // Gray level 5: i / 4 above 255, i / 2 above 64, else 0. A corner pixel
    // 200 on 100 has lap 2 x 200 - 200 = 200 -> +100; its edge neighbours have
    // lap 3 x 100 - 400 = -100 -> -50.
    std::vector<uint8_t> px = flat(16, 100);
    px[0] = 200;
    CImg page = makePage(4, 4, 8, 1, 0, px);
    ASSERT_EQ(emphasise(page, recordFor(5, 1)), 0);
    // The corner comes to 200 + 100 = 300 and is clamped to 255. Pixel 5, diagonal to the corner,
    // stays 100 because only side neighbours enter the response.
    std::vector<uint8_t> want = flat(16, 100);
    want[0] = 255;
    want[1] = 50;
    want[4] = 50;
    EXPECT_EQ(bytesOf(page), want);

    // An inner pixel 140 on 100: lap 4 x 40 = 160 -> +80; neighbours lap -40 stay.
    px = flat(25, 100);
    px[12] = 140;
    CImg inner = makePage(5, 5, 8, 1, 0, px);
    ASSERT_EQ(emphasise(inner, recordFor(5, 1)), 0);
    want = flat(25, 100);
    want[12] = 220;
    EXPECT_EQ(bytesOf(inner), want);
}

TEST(EdgeEmphasisStage, ColourLevelOneSoftensOnlyMediumEdges) {
    // One pixel of a 3 x 3 colour page, background 100; per channel lap =
    // 4 x (c - 100): 160 -> -10, 260 -> unchanged, 128 -> unchanged.
    std::vector<uint8_t> px = flat(27, 100);
    // Bytes 12 to 14 are the three samples of the centre pixel. Each channel is judged by itself,
    // so one pixel tests three responses at once: only 160 falls in the range that softens, giving
    // 160 / 16 = 10 off 140.
    px[12] = 140;
    px[13] = 165;
    px[14] = 132;
    CImg page = makePage(3, 3, 8, 3, 0, px);
    ASSERT_EQ(emphasise(page, recordFor(1, 3)), 0);
    const std::vector<uint8_t> out = bytesOf(page);
    EXPECT_EQ(out[12], 130);
    EXPECT_EQ(out[13], 165);
    EXPECT_EQ(out[14], 132);
    EXPECT_EQ(out[9], 100) << "neighbour lap -40 is below the threshold";
}

TEST(EdgeEmphasisStage, BandHeightsTrailByOneLine) {
    CImg page = makePage(8, 12, 8, 1, 0, randomBytes(96, 1));
    tagEMPHASISEDGEV3INFO info = recordFor(3, 1);
    // The last line of a band cannot be finished until the line below it arrives. The first band
    // therefore gives 4 - 1 = 3 lines, the middle one swaps one held line for another and gives 4,
    // and the last adds the held line to its own 4 for 5.
    BandRun run = runInBands(new CEmphasisEdge, kModeFlushLast, page, {4, 4, 4}, &info);
    EXPECT_EQ(run.results, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(run.heights, (std::vector<int32_t>{3, 4, 5}));

    CImg again = makePage(8, 12, 8, 1, 0, randomBytes(96, 1));
    run = runInBands(new CEmphasisEdge, kModeFlushLast, again, {6, 6, 0}, &info);
    EXPECT_EQ(run.heights, (std::vector<int32_t>{5, 6, 1})) << "an empty last band yields the held line";
}

TEST(EdgeEmphasisStage, BandedRunsGiveTheWholePage) {
    struct Case {
        int32_t spp;
        uint32_t order;
        uint32_t level;
        std::vector<int32_t> bands;
    };
    // The bands of a case add up to the 20 lines of the page. One-line bands and empty last bands
    // are included, since those strain the held line most.
    const Case cases[] = {
        {1, 0, 3, {5, 5, 5, 5}}, {1, 0, 5, {1, 1, 7, 11}}, {1, 0, 4, {2, 18, 0}},
        {3, 0, 3, {7, 6, 7}},    {3, 0, 1, {1, 19}},       {3, 1, 4, {4, 9, 7}},
        {3, 1, 2, {20}},         {3, 1, 2, {8, 12}},       {3, 1, 5, {3, 17, 0}},
    };
    for (const Case& c : cases) {
        const int32_t width = 13;
        const size_t bytes = size_t(width) * 20 * c.spp;
        const std::vector<uint8_t> px = randomBytes(bytes, 7 + c.level);
        // Line-order colour takes its plane kernels by level alone, so level 2
        // (planes that hold nothing) runs with any parameters.
        tagEMPHASISEDGEV3INFO info{};
        // No record can be built for colour level 2, so level 3 lends its parameters and the real
        // level is put back afterwards.
        ASSERT_TRUE(buildEmphasisEdgeV3Info(c.level == 2 ? 3 : c.level, c.spp, info));
        info.ulLevel = c.level;
        CImg whole = makePage(width, 20, 8, c.spp, c.order, px);
        ASSERT_EQ(emphasise(whole, info), 0);
        CImg page = makePage(width, 20, 8, c.spp, c.order, px);
        BandRun run = runInBands(new CEmphasisEdge, kModeFlushLast, page, c.bands, &info);
        for (int r : run.results)
            EXPECT_EQ(r, 0);
        EXPECT_EQ(infoOf(run.page).lHeight, 20);
        EXPECT_EQ(bytesOf(run.page), bytesOf(whole))
            << "spp " << c.spp << " order " << c.order << " level " << c.level;
        // Without this check, a stage that changed nothing would also pass the comparison of
        // banded and whole output.
        if (c.level != 2) {
            EXPECT_NE(bytesOf(whole), px) << "the fixture has edges to emphasise";
        }
    }
}

TEST(EdgeEmphasisStage, OneLinePageUsesItsLeftAndRightNeighbours) {
    // Gray level 5 on one line 100, 200, 100: lap of the middle 2 x 200 - 200 = 200 -> +100.
    CImg page = makePage(3, 1, 8, 1, 0, {100, 200, 100});
    // With no lines above or below, an end pixel has one neighbour: 100 - 200 = -100 gives -50 and
    // so 50. The middle reaches 300 and is clamped to 255.
    ASSERT_EQ(emphasise(page, recordFor(5, 1)), 0);
    EXPECT_EQ(infoOf(page).lHeight, 1);
    EXPECT_EQ(bytesOf(page), (std::vector<uint8_t>{50, 255, 50}));
}

TEST(EdgeEmphasisStage, BadSettingsAndLayouts) {
    CEmphasisEdge stage;
    CImg page = makePage(4, 4, 8, 1, 0, randomBytes(16, 3));
    tagEMPHASISEDGEV3INFO info = recordFor(3, 1);
    tagEMPHASISEDGEV3INFO wrong = info;
    wrong.ulSize = 40;
    EXPECT_EQ(stage.setInfo(page, &wrong), 2);
    EXPECT_EQ(stage.setInfo(page, nullptr), 2);
    wrong = info;
    wrong.ulLevel = 0;
    EXPECT_EQ(stage.setInfo(page, &wrong), 2);

    // Pages the kernels cannot take pass whole pages unchanged, and refuse bands.
    struct Layout {
        int32_t bps, spp;
    };
    for (Layout l : {Layout{16, 1}, Layout{8, 2}, Layout{8, 4}, Layout{1, 1}}) {
        const std::vector<uint8_t> px = randomBytes(64, 5);
        CImg whole = makePage(4, 4, l.bps, l.spp, 0, px);
        // The page is compared with its own earlier bytes because px holds 64, which only the
        // layout of four 8-bit samples fills: 4 x 4 x 4.
        const std::vector<uint8_t> before = bytesOf(whole);
        EXPECT_EQ(emphasise(whole, info), 0) << l.bps << "x" << l.spp;
        EXPECT_EQ(bytesOf(whole), before);

        CImg banded = makePage(4, 4, l.bps, l.spp, 0, px);
        BandRun run = runInBands(new CEmphasisEdge, kModeFlushLast, banded, {2, 2}, &info);
        EXPECT_EQ(run.results.front(), 2) << l.bps << "x" << l.spp;
    }
}

TEST(EdgeEmphasisStage, ABandOfAnotherWidthIsRefused) {
    tagEMPHASISEDGEV3INFO info = recordFor(3, 1);
    CEmphasisEdge stage;
    CImg first = makePage(8, 4, 8, 1, 0, randomBytes(32, 1));
    // This band leaves a line of 8 pixels held in the stage. A band 16 pixels wide has no matching
    // line above it and must be refused before it is changed.
    ASSERT_EQ(stage.IPFirstInterface(first, &info), 0);
    CImg wider = makePage(16, 4, 8, 1, 0, randomBytes(64, 2));
    const std::vector<uint8_t> before = bytesOf(wider);
    EXPECT_EQ(stage.IPMiddleInterface(wider, &info), 2);
    EXPECT_EQ(bytesOf(wider), before);
}

TEST(EdgeKernels, ZeroDenominatorFallsBackToDefaults) {
    tagEDGEINFO request{};
    request.ulSize = kEdgeInfoParamSize;
    request.bUseParameter = 1;
    request.lThreshold1 = 1;
    request.lNumerator1 = 9;
    request.lDenominator1 = 0;
    // A zero denominator discards more than itself: the given threshold 1 also gives way to the
    // default 255.
    const EdgeLevelRule rule = edgeV3Rule(request);
    EXPECT_EQ(rule.threshold1, 255);
    EXPECT_EQ(rule.denominator1, 16);
    EXPECT_EQ(rule.threshold2, 192);
    EXPECT_EQ(rule.denominator2, 32);
    // Values past the clamp stay at 255.
    EXPECT_EQ(edgeLevelValue(EdgeLevelRule{kEdgeAlways, 1, 1, kEdgeNoStep, 0, 1}, 1000), 255);
    EXPECT_EQ(edgeLevelValue(EdgeLevelRule{kEdgeAlways, 1, 1, kEdgeNoStep, 0, 1}, -1000), -255);
}

TEST(EdgeKernels, VectorRowsEqualTableRows) {
    // Every level rule of the stage's tables and a spread of other shift rules,
    // on random lines of several widths, gray and colour strides.
    std::vector<EdgeLevelRule> rules;
    for (uint32_t level = 1; level <= 5; ++level) {
        for (int32_t spp : {1, 3}) {
            tagEMPHASISEDGEV3INFO info{};
            if (!buildEmphasisEdgeV3Info(level, spp, info))
                continue;
            rules.push_back({info.lThreshold1, info.lNumerator1, info.lDenominator1, info.lThreshold2,
                             info.lNumerator2, info.lDenominator2});
        }
    }
    rules.push_back({kEdgeAlways, 32, 1, kEdgeNoStep, 0, 1});
    rules.push_back({-7, -3, 4, 0, 1, 1});
    // For a response of 400 the second step gives -400 x 32 / 16384 = -0.78, so this rule checks
    // that table and vector code treat small negative fractions alike.
    rules.push_back({500, 1, 1, 20, -32, 16384});
    std::vector<EdgeVectorForm> forms = {EdgeVectorForm::Sse2};
    // AVX2 instructions fault on a processor without them, so that form is tried only when it is
    // the one reported as best.
    if (bestEdgeVectorForm() == EdgeVectorForm::Avx2)
        forms.push_back(EdgeVectorForm::Avx2);
    for (const EdgeLevelRule& rule : rules) {
        EdgeSimdSteps steps;
        ASSERT_TRUE(edgeSimdSteps(rule, steps));
        // The table is addressed from its middle because responses can be negative. Four
        // neighbours bring a response to at most 4 x 255 = 1020 either way, which 1024 entries on
        // each side cover.
        std::vector<int32_t> table(2048);
        fillEdgeLevelTable(rule, table.data() + 1024, 1024);
        // The widths lie below, at and just past 16 and 32 bytes, the SSE2 and AVX2 register
        // sizes, so leftover samples at the end of a row are tested too.
        for (int32_t samples : {1, 2, 5, 16, 17, 33, 40, 100, 301}) {
            for (int32_t stride : {1, 3}) {
                const auto a = randomBytes(samples, 1), c = randomBytes(samples, 2),
                           b = randomBytes(samples, 3);
                std::vector<uint8_t> scalar(samples);
                edgeRow3x3Form(scalar.data(), a.data(), c.data(), b.data(), samples, stride, false,
                               table.data() + 1024, nullptr, EdgeVectorForm::None);
                for (EdgeVectorForm form : forms) {
                    std::vector<uint8_t> vector(samples);
                    edgeRow3x3Form(vector.data(), a.data(), c.data(), b.data(), samples, stride, false,
                                   table.data() + 1024, &steps, form);
                    EXPECT_EQ(scalar, vector) << samples << " stride " << stride << " form " << int(form);
                }
            }
        }
    }
}
