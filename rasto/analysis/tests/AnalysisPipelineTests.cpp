#include "AnalysisSheets.h"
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
        band.createImg(p.lWidth, cuts[i + 1] - cuts[i], p.lSync, p.lBps, p.lSpp, 0, p.lXResolution, p.lYResolution);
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
    } cases[] = {{SheetContent::BlankPaper, 10, 1}, {SheetContent::Text, 10, 0}, {SheetContent::Stamp, 10, 0},
                 {SheetContent::PageNumber, 1, 0}};
    for (const Case& c : cases) {
        const RenderedSheet sheet(c.content, 200);
        for (const int32_t depth : {1, 8, 24}) {
            CImg page = sheet.page(depth);
            EXPECT_EQ(blankMark(page, c.level, depth), c.blank) << int(c.content) << " at " << depth << " bits";
        }
    }
    // Blank skipping switched off in the record: the page is kept.
    CImg blank = RenderedSheet(SheetContent::BlankPaper, 200).page(8);
    EXPECT_EQ(blankMark(blank, 0, 8), 0);
}

} // namespace
