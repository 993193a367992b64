// The pipeline's page records as the scan parameters make them.
#include <gtest/gtest.h>

#include "PageRecords.h"

namespace {

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

// Width and length are in 1/1200 inch: at 300 dpi 10200 gives 2550 pixels and 13200 gives 3300
// lines, which agrees with pageHeight and scanLines.
tagScanParam Gray() {
    tagScanParam p;
    p.resolution = 300;
    p.scanXResolution = p.scanYResolution = 300;
    p.scanColorMode = 1;
    p.colorMode = 1;
    p.width = 10200;
    p.length = 13200;
    p.pageHeight = 3300;
    p.scanLines = 3300;
    p.dataOrientation = 1;
    return p;
}

// The widest scan is 8 units wider than the page of Gray(), so the raw image and the page wanted
// differ in width and cannot be mixed up unseen.
SPageContext Context() {
    SPageContext c;
    c.maxWidth = 10208;
    c.maxLength = 20400;
    return c;
}

// The reference points into r, so r has to live as long as the result is used.
const tagNORMALFILTERINFO& Built(SPageRecords& r, const tagScanParam& p, bool duplex = false) {
    r.Build(p, Context(), duplex);
    return r.simplex.NormalFilterInfo;
}

TEST(PageRecords, ImageRecordsOfTheRawScanAndThePageWanted) {
    SPageRecords r;
    tagScanParam p = Gray();
    // The left edge uses the same 1/1200 inch units: 120 * 300 / 1200 puts the page 30 pixels into
    // the raw image.
    p.left = 120;
    Built(r, p);
    const Kdi::tagIMAGEINFO& in = r.simplex.InputImageInfo;
    // The raw image spans the full scan width of 2552 pixels, two more than the 2550 of the
    // output.
    EXPECT_EQ(in.lWidth, 10208 * 300 / 1200);
    EXPECT_EQ(in.lHeight, 3300);
    EXPECT_EQ(in.lSpp, 1);
    EXPECT_EQ(in.ulRGBOrder, Kdi::kOrderJpeg);
    const Kdi::tagIMAGEINFO& out = r.simplex.OutputImageInfo;
    EXPECT_EQ(out.lXpos, 30);
    EXPECT_EQ(out.lWidth, 2550);
    EXPECT_EQ(out.lHeight, 3300);
    EXPECT_EQ(out.lBps, 8);
    EXPECT_EQ(out.ulRGBOrder, 0u);
    EXPECT_EQ(r.simplex.ulSize, kFilterSimplexInfoSize);
    EXPECT_EQ(r.simplex.NormalFilterInfo.ulSize, kNormalFilterInfoSize80);
}

// A stage that is not wanted has a null pointer in the records. The blocks use fresh records and
// parameters, so no setting carries over from one to the next.
TEST(PageRecords, StageSettingsFromTheScanParameters) {
    {
        SPageRecords r;
        tagScanParam p = Gray();
        // The level sits in the upper 16 bits: 3 << 16 | 1 yields level 3. Bleed-through and blank
        // skip below are packed the same way.
        p.edgeEmphasis = 3 << 16 | 1;
        p.dataOrientation = 3;
        const tagNORMALFILTERINFO& n = Built(r, p);
        ASSERT_NE(n.pEmphasisEdgeInfo, nullptr);
        EXPECT_EQ(n.pEmphasisEdgeInfo->ulEmphasisLevel, 3u);
        ASSERT_NE(n.pRotate90xInfo, nullptr);
        EXPECT_EQ(n.pRotate90xInfo->lDegree, 180);
    }
    {
        SPageRecords r;
        tagScanParam p = Gray();
        // Recognizing the direction takes the place of a fixed turn: orientation 2 is set as well,
        // yet no rotation record may appear.
        p.recognizeDirection = 1;
        p.dataOrientation = 2;
        const tagNORMALFILTERINFO& n = Built(r, p);
        ASSERT_NE(n.pTextImageDirectionInfo, nullptr);
        EXPECT_EQ(n.pTextImageDirectionInfo->ulSize, 24u);
        EXPECT_EQ(n.pTextImageDirectionInfo->tidlang, 3);
        EXPECT_EQ(n.pRotate90xInfo, nullptr);
    }
    {
        SPageRecords r;
        tagScanParam p = Gray();
        // Colour mode 0 asks for one-bit output, which brings in the gray-to-binary stage. The
        // test sets no brightness, and 128 is expected.
        p.colorMode = 0;
        p.bleedThrough = 5 << 16 | 1;
        p.blankSkip = 7 << 16 | 1;
        p.dropoutFront = 2;
        const tagNORMALFILTERINFO& n = Built(r, p);
        ASSERT_NE(n.pEraseBackPageInfo, nullptr);
        EXPECT_EQ(n.pEraseBackPageInfo->ulCoefficient, 5u);
        EXPECT_EQ(n.pEraseBackPageInfo->ulThreshold, 30u);
        ASSERT_NE(n.pBlankPageInfo, nullptr);
        EXPECT_EQ(n.pBlankPageInfo->lBlankSkipSlice, 7);
        ASSERT_NE(n.pDropOutColorInfo, nullptr);
        EXPECT_EQ(n.pDropOutColorInfo->ulColor, 2u);
        ASSERT_NE(n.pGrayToBinaryInfo, nullptr);
        EXPECT_EQ(n.pGrayToBinaryInfo->Method, 0u);
        EXPECT_EQ(n.pGrayToBinaryInfo->ulBrightness, 128u);
    }
    {
        SPageRecords r;
        tagScanParam p = Gray();
        p.colorMode = 0;
        // Halftone 2 selects method 8, which takes the text brightness and contrast unchanged.
        // Edge emphasis, bleed-through and tone are all set here too, and must still be left out.
        p.halftone = 2;
        p.textBrightness = 40;
        p.textContrast = 9;
        p.edgeEmphasis = 2 << 16 | 1;
        p.bleedThrough = 1;
        p.brightnessFront = 100;
        const tagNORMALFILTERINFO& n = Built(r, p);
        ASSERT_NE(n.pGrayToBinaryInfo, nullptr);
        EXPECT_EQ(n.pGrayToBinaryInfo->Method, 8u);
        EXPECT_EQ(n.pGrayToBinaryInfo->ulBrightness, 40u);
        EXPECT_EQ(n.pGrayToBinaryInfo->ulContrast, 9u);
        EXPECT_EQ(n.pEmphasisEdgeInfo, nullptr);
        EXPECT_EQ(n.pEraseBackPageInfo, nullptr);
        EXPECT_EQ(n.pGRCInfo, nullptr);
    }
}

// The same brightness and contrast are built twice, first without and then with deskew. The tone
// records may exist only in the second case, or the tone would be applied by both the scanner and
// the library.
TEST(PageRecords, ToneIsTheScannersOrTheLibrarys) {
    SPageRecords hardware;
    tagScanParam p = Gray();
    p.brightnessFront = p.brightnessBack = 120;
    p.contrastFront = p.contrastBack = 3;
    EXPECT_EQ(Built(hardware, p).pGRCInfo, nullptr);
    EXPECT_EQ(hardware.simplex.SpecialFilterInfo.pSRGBConversionInfo, nullptr);

    SPageRecords software;
    p.deskew = 1; // the scanner's tone is off while the page is deskewed
    const tagNORMALFILTERINFO& n = Built(software, p);
    ASSERT_NE(n.pGRCInfo, nullptr);
    EXPECT_EQ(n.pGRCInfo->ucBrightness, 120);
    // The contrast setting is a step that is converted: 3 becomes 170 here, and the back side test
    // expects 212 for 2, so the lower step gives the higher value.
    EXPECT_EQ(n.pGRCInfo->ucContrast, 170);
    EXPECT_NE(software.simplex.SpecialFilterInfo.pSRGBConversionInfo, nullptr);
    // The top margin is 10 mm in pixels, cut to a whole number: 300 * 10 / 25.4 = 118.1 gives 118.
    ASSERT_NE(software.simplex.SpecialFilterInfo.pDetect4PointsInfo, nullptr);
    EXPECT_EQ(software.simplex.SpecialFilterInfo.pDetect4PointsInfo->lTopMargin,
              static_cast<int32_t>(300 * 10 / 25.4));
}

struct InverseCase {
    int32_t colorMode;
    uint8_t reverseScanType;
    bool inverse;
};

class PageRecordsInverse : public ::testing::TestWithParam<InverseCase> {};

// Only one-bit pages are turned round; gray and colour pages stay as scanned.
TEST_P(PageRecordsInverse, OnlyOneBitOutputIsInverted) {
    SPageRecords r;
    tagScanParam p = Gray();
    p.colorMode = GetParam().colorMode;
    p.reverseScanType = GetParam().reverseScanType;
    EXPECT_EQ(Built(r, p).bInverse != 0, GetParam().inverse);
}

// Mode 0x80 counts as one-bit just as 0 does, so a check against 0 alone would fail the last row.
// The second row shows that reverseScanType 1 switches the inversion off.
INSTANTIATE_TEST_SUITE_P(Table, PageRecordsInverse,
                         ::testing::Values(InverseCase{0, 0, true}, InverseCase{0, 1, false},
                                           InverseCase{1, 0, false}, InverseCase{2, 0, false},
                                           InverseCase{0x80, 0, true}));

// Front and back get different values, so a record filled from the wrong side shows up as a wrong
// number.
TEST(PageRecords, BackSideTakesItsOwnSettings) {
    SPageRecords r;
    tagScanParam p = Gray();
    p.colorMode = 0;
    p.bleedThrough = 1;
    p.brightnessFront = 100;
    p.brightnessBack = 150;
    p.contrastBack = 2;
    p.dropoutBack = 3;
    // The back's gray table comes from table 4. The single marked entry, 77 at index 10, shows
    // that the right table arrived.
    p.gammaTables[4][10] = 77;
    p.foldLargeSize = 1;
    r.Build(p, Context(), true);
    const tagFILTERDUPLEXINFO& d = r.duplex;
    EXPECT_EQ(d.ulSize, kFilterDuplexInfoSize);
    EXPECT_EQ(d.bFolio, 1);
    ASSERT_NE(d.BackNormalFilterInfo.pGRCInfo, nullptr);
    EXPECT_EQ(d.BackNormalFilterInfo.pGRCInfo->ucBrightness, 150);
    EXPECT_EQ(d.BackNormalFilterInfo.pGRCInfo->ucGrayTable[10], 77);
    EXPECT_EQ(d.BackNormalFilterInfo.pGrayToBinaryInfo->ulBrightness, 150u);
    EXPECT_EQ(d.BackNormalFilterInfo.pGrayToBinaryInfo->ulContrast, 212u);
    EXPECT_EQ(d.BackNormalFilterInfo.pDropOutColorInfo->ulColor, 3u);
    EXPECT_EQ(d.FrontNormalFilterInfo.pDropOutColorInfo->ulColor, 0u);
    // Both sides need shading records of their own; a shared pointer would give them the same one.
    EXPECT_NE(d.BackSpecialFilterInfo.pShadingInfo, d.FrontSpecialFilterInfo.pShadingInfo);

    // A kept preview leaves the finishing stages out.
    SPageRecords kept;
    // The parameters are those that have just produced a tone stage for the back, so its absence
    // now comes from protectImages.
    SPageContext c = Context();
    c.protectImages = true;
    p.edgeEmphasis = 1 << 16 | 1;
    kept.Build(p, c, true);
    EXPECT_EQ(kept.duplex.FrontNormalFilterInfo.pGRCInfo, nullptr);
    EXPECT_EQ(kept.duplex.BackNormalFilterInfo.pGRCInfo, nullptr);
    EXPECT_EQ(kept.duplex.FrontNormalFilterInfo.pEmphasisEdgeInfo, nullptr);
}

} // namespace
