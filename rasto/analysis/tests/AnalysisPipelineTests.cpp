#include "AnalysisSheets.h"
#include "analysis/DetectColorOrGray.h"
#include "pipeline/NormalFilter.h"
#include "pipeline/PendingStages.h"

#include <gtest/gtest.h>

using namespace analysis_test;
using namespace Kdi::Rasto;
using qxsim::SheetContent;

namespace {

// The normal-filter chain with the model pipeline's own stages passing.
class Chain : public CNormalFilter {
public:
    const char* getName() const override { return "AnalysisChain"; }
    int IP(CImg& image) override { return execNormalFilter(image, kSideFront, kWholePage); }
    int IPFirst(CImg& band) override { return execNormalFilter(band, kSideFront, kFirstBand); }
    int IPMiddle(CImg& band) override { return execNormalFilter(band, kSideFront, kMiddleBand); }
    int IPLast(CImg& band) override { return execNormalFilter(band, kSideFront, kLastBand); }
    int32_t getMaxWidthWithoutDummyPixels(int32_t width, int32_t) override { return width; }
    int execDetectColorOrGray(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execResolutionConvertNormal(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execResolutionConvertWithReduceMoire(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execSkewCorrection(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execAutoSize(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
};

struct BlankSettings {
    tagNORMALFILTERPAGEINFO page{};
    tagBLANKPAGEINFO blank{kBlankPageInfoSize, 10, 7};

    BlankSettings(int32_t level, int32_t bitsPerPixel) {
        blank.lBlankSkipSlice = level;
        page.ulSize = kNormalFilterPageInfoSize;
        for (Kdi::tagIMAGEINFO* image : {&page.InputImageInfo, &page.OutputImageInfo}) {
            image->ulSize = Kdi::kImageInfoSize;
            image->lBps = bitsPerPixel == 1 ? 1 : 8;
            image->lSpp = bitsPerPixel == 24 ? 3 : 1;
        }
        page.FrontNormalFilterInfo.ulSize = kNormalFilterInfoSize80;
        page.BackNormalFilterInfo.ulSize = kNormalFilterInfoSize80;
        page.FrontNormalFilterInfo.pBlankPageInfo = &blank;
    }
};

// Runs a page through the chain in three bands; the blank mark it leaves.
uint8_t blankMark(CImg& page, int32_t level, int32_t bitsPerPixel) {
    BlankSettings s(level, bitsPerPixel);
    Chain chain;
    CImg none;
    EXPECT_EQ(chain.setInfo(none, &s.page), kIPDone);
    const int32_t h = infoOf(page).lHeight;
    const int32_t cuts[] = {0, h / 3, h / 3 + 1, h};
    for (int i = 0; i < 3; ++i) {
        CImg band;
        const Kdi::tagIMAGEINFO& p = infoOf(page);
        band.createImg(p.lWidth, cuts[i + 1] - cuts[i], p.lSync, p.lBps, p.lSpp, 0, p.lXResolution,
                       p.lYResolution);
        std::memcpy(infoOf(band).pImg, p.pImg + int64_t(cuts[i]) * p.lSync, infoOf(band).tImageSize);
        const int r = i == 0 ? chain.IPFirst(band) : i == 1 ? chain.IPMiddle(band) : chain.IPLast(band);
        EXPECT_EQ(r, kIPDone);
        if (i < 2) {
            EXPECT_EQ(s.blank.bBlankPage, 0);
        }
    }
    return s.blank.bBlankPage;
}

TEST(AnalysisPipeline, BlankPagesAreMarked) {
    struct Case {
        SheetContent content;
        int32_t level;
        uint8_t blank;
    } cases[] = {{SheetContent::BlankPaper, 10, 1},
                 {SheetContent::Text, 10, 0},
                 {SheetContent::Stamp, 10, 0},
                 {SheetContent::PageNumber, 1, 0}};
    for (const Case& c : cases) {
        const RenderedSheet sheet(c.content, 200, 1, 3600, 4200);
        for (const int32_t depth : {1, 8, 24}) {
            CImg page = sheet.page(depth);
            EXPECT_EQ(blankMark(page, c.level, depth), c.blank)
                << int(c.content) << " at " << depth << " bits";
        }
    }
    // Blank skipping switched off in the record: the page is kept.
    CImg blank = RenderedSheet(SheetContent::BlankPaper, 200, 1, 3600, 4200).page(8);
    EXPECT_EQ(blankMark(blank, 0, 8), 0);
}

} // namespace

namespace {

// A whole-page stage as the pipeline makes and drives it: gathered from bands.
int runCollected(std::unique_ptr<CIPBase> stage, CImg& page, void* record) {
    CIPController<CIPBase> controller;
    controller.setStage(std::move(stage), kModeCollect);
    const Kdi::tagIMAGEINFO& p = infoOf(page);
    const int32_t half = p.lHeight / 2;
    int result = kIPDone;
    for (int i = 0; i < 2; ++i) {
        CImg band;
        const int32_t first = i == 0 ? 0 : half, lines = i == 0 ? half : p.lHeight - half;
        band.createImg(p.lWidth, lines, p.lSync, p.lBps, p.lSpp, 0, p.lXResolution, p.lYResolution);
        std::memcpy(infoOf(band).pImg, p.pImg + int64_t(first) * p.lSync, infoOf(band).tImageSize);
        controller.setFirst(i == 0);
        result = i == 0 ? controller.IPMiddle(band, record) : controller.IPLast(band, record);
    }
    return result;
}

TEST(AnalysisPipeline, ColourModeOfRenderedSheets) {
    // Below 300 dpi the page is cleaned and reduced to a quarter of its
    // resolution, from 300 dpi on to 75 dpi.
    struct Case {
        SheetContent content;
        int32_t res, verdict;
    } cases[] = {
        {SheetContent::GrayPhoto, 200, kVerdictGray}, {SheetContent::ColourText, 200, kVerdictColor},
        {SheetContent::Stamp, 200, kVerdictColor},    {SheetContent::PageNumber, 200, kVerdictBlackWhite},
        {SheetContent::GrayPhoto, 300, kVerdictGray}, {SheetContent::ColourPhoto, 300, kVerdictColor}};
    // The data source's defaults, with the thresholds the model pipeline derives.
    tagDETECTCOLORORGRAYINFO settings{kDetectColorOrGrayInfoSize, 2, 2, 0, 0, 0, 0, 2, 2};
    for (const Case& c : cases) {
        CImg page = RenderedSheet(c.content, c.res, 1, 3600, 4200).page(24);
        const std::shared_ptr<void> builder = createColorOrGrayThresholdBuilder(2, false, 2);
        int32_t verdict = -1;
        tagDETECTCOLORORGRAYSTAGEINFO record{kDetectColorOrGrayStageInfoSize,
                                             &settings,
                                             builder.get(),
                                             144,
                                             197,
                                             89,
                                             174,
                                             &verdict,
                                             {0, 0, 0}};
        EXPECT_EQ(runCollected(createDetectColorOrGray(), page, &record), kIPDone);
        EXPECT_EQ(verdict, c.verdict) << int(c.content) << " at " << c.res;
    }
}

TEST(AnalysisPipeline, UsefulResolutionOfRenderedSheets) {
    struct Case {
        SheetContent content;
        int32_t res, found;
    } cases[] = {
        {SheetContent::Text, 300, 300}, {SheetContent::BlankPaper, 300, 150}, {SheetContent::Text, 200, 200}};
    for (const Case& c : cases) {
        CImg page = RenderedSheet(c.content, c.res, 1, 3600, 4200).page(8);
        int32_t found = -1;
        tagDETECTRESSTAGEINFO record{kDetectResStageInfoSize, &found, 0, 0, 0, 0};
        EXPECT_EQ(runCollected(createDetectRes(), page, &record), kIPDone);
        EXPECT_EQ(found, c.found) << int(c.content) << " at " << c.res;
    }
}

} // namespace
