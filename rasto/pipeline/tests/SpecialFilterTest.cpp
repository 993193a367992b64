/*
 * Checks how CSpecialFilter judges a settings record, what its exec steps hand to their stages,
 * and how whole pages run. A typical test fills a simplex or duplex record, passes it to take,
 * plants a recording stage in one controller with install, runs one exec step and compares the
 * record the stage last received. take has to come before the exec steps, which work from the
 * settings it stored. The pipeline keeps pointers to the caller's sub-records and writes into some
 * of them, such as the binarisation method and the document corners, so those records must outlive
 * its use of them.
 */
#include "pipeline/SpecialFilter.h"

#include "PipelineFixture.h"
#include "filters/ColorGapCorrect.h"
#include "filters/GammaBuilderImp.h"
#include "filters/RastoQXTamrin/BinarizeTableBuilder.h"
#include "filters/RmvShadow.h"
#include "frame/RastoLog.h"
#include "frame/tests/ChildProcess.h"
#include "frame/tests/TempDir.h"
#include "geometry/CutOffset.h"
#include "geometry/CutOut.h"
#include "pipeline/StageFactory.h"

#include <gtest/gtest.h>

#include <string>

using namespace pipeline_test;
using chain_test::install;
using chain_test::patternPage;
using chain_test::Recorder;

namespace {

using State = CNormalFilter::tagIMAGESTATE;
constexpr State kWhole = CNormalFilter::kWholePage;

// The pipeline with its controllers in reach.
class TestPipeline : public CSpecialFilter {
public:
    // The accessors hand out references, because a stage planted in a copy would never be reached
    // by the exec steps.
    Controller& colorOrGray() { return m_DetectColorOrGray[kSideFront]; }
    Controller& rotation(tagSIDE side) { return m_Rotate90x[side]; }
    Controller& colorGap() { return m_ColorGapCorrect[kSideFront]; }
    Controller& shadow(tagSIDE side) { return m_RmvShadow[side]; }
    Controller& cutOut(tagSIDE side) { return m_CutOut[side]; }
    Controller& cutOffset(tagSIDE side) { return m_CutOffset[side]; }
    Controller& skew() { return m_SkewCorrection[kSideFront]; }
    Controller& folio() { return m_PutImageOnSide; }
    Controller& fixPage(tagSIDE side) { return m_FixPage[side]; }
    using CNormalFilter::pageInfo;
    // Shows the settings of one side as the pipeline holds them now, which can differ from what
    // the caller passed in, for instance after a gray verdict.
    const tagNORMALFILTERINFO& base(tagSIDE side) { return sideInfo(side); }
};

int take(CSpecialFilter& pipeline, void* info) {
    // An empty image keeps pixels out of the matter: the answer depends on the record alone.
    CImg none;
    return pipeline.setInfo(none, info);
}

} // namespace

TEST(SpecialFilterSettings, CropDeskewAndCardScansNeedTheirRecords) {
    tagDETECT4POINTSINFO corners{};
    corners.ulSize = kDetect4PointsInfoSize;
    tagFEEDINGDIRECTIONINFO feed{kFeedingDirectionInfoSize, kFeedingTurned, 100, 10, 10};
    struct Case {
        const char* what;
        bool autoSize, skew, card, corners, feed;
        int expected;
    };
    // Each refused row asks for a mode but lacks a record it needs. Crop and card scan also have a
    // row with everything supplied, which shows that the missing record is the cause.
    const Case cases[] = {
        {"crop without corners", true, false, false, false, false, kIPBadParameter},
        {"deskew without corners", false, true, false, false, false, kIPBadParameter},
        {"crop with corners", true, false, false, true, false, kIPDone},
        {"card without feeding direction", false, false, true, true, false, kIPBadParameter},
        {"card without corners", false, false, true, false, true, kIPBadParameter},
        {"card with both", false, false, true, true, true, kIPDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagFILTERSIMPLEXINFO s = simplexInfo(32, 32, 1);
        s.NormalFilterInfo.bAutoSize = c.autoSize;
        s.NormalFilterInfo.bSkewCorrection = c.skew;
        s.SpecialFilterInfo.bCardScan = c.card;
        s.SpecialFilterInfo.pDetect4PointsInfo = c.corners ? &corners : nullptr;
        s.SpecialFilterInfo.pFeedingDirectionInfo = c.feed ? &feed : nullptr;
        // A new pipeline per row keeps the settings of an earlier row from standing in for a
        // missing one.
        CSpecialFilter pipeline;
        EXPECT_EQ(take(pipeline, &s), c.expected);
    }
    // A record without resolutions cannot scale anything.
    tagFILTERSIMPLEXINFO s = simplexInfo(32, 32, 1);
    s.OutputImageInfo.lYResolution = 0;
    CSpecialFilter pipeline;
    EXPECT_EQ(take(pipeline, &s), kIPBadParameter);
}

TEST(SpecialFilterSettings, RefusalsAndEveryStageCallAreLogged) {
    frame_test::TempDir dir;
    const std::string log = dir.path("Rasto.log");
    frame_test::writeFile(log, "");
    // The logger is reached through static calls and so serves the whole process; a child process
    // keeps it from staying on for the other tests. The lambda's return value becomes the child's
    // status, with 0 for a done pipeline.
    const int status = frame_test::runInChild([&] {
        // 77 tells the parent to skip, since a log already in use need not go to this test's file.
        if (Kdi::KdiLogger::isLogOn())
            return 77;
        Kdi::KdiLogger::createLogger(log.c_str());
        CSpecialFilter pipeline;
        // The first word is read as the record size, so 100 is the number the log line quotes.
        uint32_t unknown[64] = {100};
        if (take(pipeline, nullptr) != kIPBadParameter || take(pipeline, unknown) != kIPBadParameter)
            return 1;
        const std::vector<uint8_t> px = sidePixels(16, 16, 1, 0);
        tagFILTERSIMPLEXINFO s = simplexInfo(16, 16, 1);
        CImg raw = rawImage(qxsim::buildSimplexJpeg({px.data(), 16, 16, 0, 1, 300}, kQuality, 0), 16, 1, 300);
        return pipeline.IPInterface(raw, &s);
    });
    if (status == 77)
        GTEST_SKIP() << "logging is on for the whole process";
    ASSERT_EQ(status, 0);
    const std::string text = frame_test::readFile(log);
    // The leading blanks belong to the expected text, so a stage logged with less indentation is
    // not found.
    for (const char* line : {"CSpecialFilter::setInfo return RTN_PAR. (lpInfo == 0)\n",
                             "CSpecialFilter::setInfo return RTN_PAR. (100 is not match info sizes.)\n",
                             "<FILTERSIMPLEXINFO>\n", "          CCollectArrayForJpeg.IP[0] return 0\n",
                             "                        CutOut.IP[0] return 0\n",
                             "                      MakePage.IP[0] return 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(SpecialFilterStages, ColourOrGrayThresholdsComeFromTheGrayLevel) {
    // The white threshold: where the model's neutral gray curve stays white.
    unsigned char curve[256];
    GammaBuilderImp::buildGrayGamma(curve, 256, 128, 4);
    // Walks down from the top while the curve is 255, ending on the lowest index of that unbroken
    // run: if 250 to 255 were all 255 and 249 were not, white would be 250.
    int white = 256;
    while (white > 0 && curve[white - 1] == 255)
        --white;
    // 256 would mean that even the top entry is not 255, and it would not fit the byte compared
    // below.
    ASSERT_LT(white, 256);
    struct Case {
        int32_t level;
        uint8_t lower, higher;
    };
    // Level 8 gives the same pair as 7, and -4 the same as 0. At 7 the lower and higher thresholds
    // meet at 144, the binarising threshold.
    for (const Case& c : {Case{0, 89, 174}, Case{1, 80, 189}, Case{3, 116, 174}, Case{7, 144, 144},
                          Case{8, 144, 144}, Case{-4, 89, 174}}) {
        SCOPED_TRACE(c.level);
        tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 4, 0, 0, 0, 0, 0, c.level, 3};
        tagGRAYTOBINARYINFO binary{kGrayToBinaryInfoSize, 0, 128, 128};
        tagFILTERSIMPLEXINFO s = simplexInfo(16, 16, 3);
        s.NormalFilterInfo.pDetectColorOrGrayInfo = &detect;
        s.NormalFilterInfo.pGrayToBinaryInfo = &binary;
        s.NormalFilterInfo.bInverse = 1;
        TestPipeline pipeline;
        ASSERT_EQ(take(pipeline, &s), kIPDone);
        auto* stage = install<tagDETECTCOLORORGRAYSTAGEINFO>(pipeline.colorOrGray(), kModeCollect);
        // The recorder decides in the stage's place: it writes the verdict through pResult, from
        // where the step goes on to change the page settings.
        stage->onRun = [](tagDETECTCOLORORGRAYSTAGEINFO& r, CImg&) { *r.pResult = 1; };
        CImg page = patternPage(16, 16, 3);
        ASSERT_EQ(pipeline.execDetectColorOrGray(page, kSideFront, kWhole), kIPDone);
        const tagDETECTCOLORORGRAYSTAGEINFO& r = stage->last;
        EXPECT_EQ(r.ulSize, 32u);
        EXPECT_EQ(r.pDetectColorOrGrayInfo, &detect);
        EXPECT_EQ(r.ucBinarizeThreshold, 144);
        EXPECT_EQ(r.ucWhiteThreshold, white);
        EXPECT_EQ(r.ucLowerGrayThreshold, c.lower);
        EXPECT_EQ(r.ucHigherGrayThreshold, c.higher);
        // A gray verdict: the page leaves as 8-bit gray, neither binarised nor inverted.
        EXPECT_EQ(pipeline.pageInfo().OutputImageInfo.lSpp, 1);
        EXPECT_EQ(pipeline.pageInfo().OutputImageInfo.lBps, 8);
        EXPECT_EQ(pipeline.base(kSideFront).pGrayToBinaryInfo, nullptr);
        EXPECT_EQ(pipeline.base(kSideFront).bInverse, 0);
    }
    // Without a binarisation record there is nothing to fall back to.
    tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 4, 0, 0, 0, 0, 0, 0, 0};
    tagFILTERSIMPLEXINFO s = simplexInfo(16, 16, 3);
    s.NormalFilterInfo.pDetectColorOrGrayInfo = &detect;
    TestPipeline pipeline;
    // The settings are accepted without a binarisation record; the refusal comes when the step
    // runs.
    ASSERT_EQ(take(pipeline, &s), kIPDone);
    CImg page = patternPage(16, 16, 3);
    EXPECT_EQ(pipeline.execDetectColorOrGray(page, kSideFront, kWhole), kIPBadParameter);
}

TEST(SpecialFilterStages, DetectedResolutionBinarisesWithMethod13) {
    tagGRAYTOBINARYINFO binary{kGrayToBinaryInfoSize, 0, 128, 128};
    tagFILTERSIMPLEXINFO s = simplexInfo(32, 32, 1);
    s.OutputImageInfo.lBps = 1;
    s.NormalFilterInfo.bDetectResolution = 1;
    s.NormalFilterInfo.pGrayToBinaryInfo = &binary;
    TestPipeline pipeline;
    ASSERT_EQ(take(pipeline, &s), kIPDone);
    CImg page = patternPage(32, 32, 1);
    EXPECT_EQ(pipeline.execGrayToBinary(page, kSideFront, kWhole), kIPDone);
    // binary is the caller's record: the step overwrites its Method, 0 before, instead of working
    // on a copy.
    EXPECT_EQ(binary.Method, 13u);
    EXPECT_EQ(info(page).lBps, 1);
}

TEST(SpecialFilterStages, CardScansTurnTheOtherWayAndKeepTheCallersAngle) {
    tagDETECT4POINTSINFO corners{};
    corners.ulSize = kDetect4PointsInfoSize;
    tagFEEDINGDIRECTIONINFO feed{kFeedingDirectionInfoSize, kFeedingTurned, 100, 10, 10};
    tagROTATE90XINFO rotation{kRotate90xInfoSize, 90};
    // Both runs supply corners and feeding direction, so the card flag is the one thing that
    // differs.
    for (bool card : {true, false}) {
        SCOPED_TRACE(card);
        tagFILTERSIMPLEXINFO s = simplexInfo(16, 16, 1);
        s.NormalFilterInfo.pRotate90xInfo = &rotation;
        s.SpecialFilterInfo.bCardScan = card;
        s.SpecialFilterInfo.pDetect4PointsInfo = &corners;
        s.SpecialFilterInfo.pFeedingDirectionInfo = &feed;
        TestPipeline pipeline;
        ASSERT_EQ(take(pipeline, &s), kIPDone);
        auto* stage = install<tagROTATE90XINFO>(pipeline.rotation(kSideFront), kModeCollect);
        CImg page = patternPage(16, 16, 1);
        EXPECT_EQ(pipeline.execRotate90x(page, kSideFront, kWhole), kIPDone);
        // A card scan turns 360 - 90 = 270 degrees.
        EXPECT_EQ(stage->last.lDegree, card ? 270 : 90);
        // The turned angle must go into a copy. The record is shared by both runs, so an angle
        // written back would spoil the second one.
        EXPECT_EQ(rotation.lDegree, 90);
    }
}

TEST(SpecialFilterStages, ColourGapOnlyForColourBelow400Dpi) {
    int switchOn = 1;
    struct Case {
        int32_t spp, dpi;
        bool runs;
    };
    // The limit is exclusive: 399 dpi runs and 400 does not. A gray page is skipped at 300 dpi
    // too.
    for (const Case& c : {Case{3, 300, true}, Case{3, 399, true}, Case{1, 300, false}, Case{3, 400, false}}) {
        SCOPED_TRACE(testing::Message() << c.spp << " samples, " << c.dpi << " dpi");
        tagFILTERSIMPLEXINFO s = simplexInfo(16, 16, c.spp, c.dpi);
        s.SpecialFilterInfo.pColorGapCorrectInfo = &switchOn;
        TestPipeline pipeline;
        ASSERT_EQ(take(pipeline, &s), kIPDone);
        auto* stage = install<tagCOLORGAPCORRECTINFO>(pipeline.colorGap(), kModeFlushLast);
        CImg page = patternPage(16, 16, c.spp, 0, c.dpi);
        // A skipped stage still answers done, so the recorder's call list is what tells the two
        // apart.
        EXPECT_EQ(pipeline.execColorGapCorrect(page, kSideFront, kWhole), kIPDone);
        EXPECT_EQ(!stage->calls.empty(), c.runs);
    }
}

TEST(SpecialFilterStages, ShadowRemovalLooksAtTheEdgeTheSideAndFeedPutTheShadowOn) {
    tagSHADOWAREAINFO shadow{kShadowAreaInfoSize, 3000, 120, 80};
    // Both records carry the same figures, so the offsets show which field was picked but not from
    // which record.
    tagFEEDINGDIRECTIONINFO turned{kFeedingDirectionInfoSize, kFeedingTurned, 3000, 120, 80};
    struct Case {
        tagSIDE side;
        bool turned;
        int32_t offset;
        uint32_t front;
    };
    // Lengths are halved from 600 to 300 dpi: 3000 becomes 1500, 120 becomes 60 and 80 becomes 40.
    // A turned feed picks the 80 instead of the 120 and flips the front flag of each side.
    for (const Case& c : {Case{kSideFront, false, 60, 1}, Case{kSideBack, false, 60, 0},
                          Case{kSideFront, true, 40, 0}, Case{kSideBack, true, 40, 1}}) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " turned " << c.turned);
        // Scanned at 600 dpi, delivered at 300.
        tagFILTERDUPLEXINFO d = duplexInfo(16, 16, 16, 1, 600);
        d.OutputImageInfo.lXResolution = d.OutputImageInfo.lYResolution = 300;
        for (tagSPECIALFILTERINFO* s : {&d.FrontSpecialFilterInfo, &d.BackSpecialFilterInfo}) {
            s->pRemoveShadowInfo = &shadow;
            s->pFeedingDirectionInfo = c.turned ? &turned : nullptr;
        }
        TestPipeline pipeline;
        ASSERT_EQ(take(pipeline, &d), kIPDone);
        auto* stage = install<tagRMVSHADOWINFO>(pipeline.shadow(c.side), kModeCollect);
        CImg page = patternPage(16, 16, 1);
        EXPECT_EQ(pipeline.execRmvShadow(page, c.side, kWhole), kIPDone);
        EXPECT_EQ(stage->last.ulSize, 16u);
        EXPECT_EQ(stage->last.lLength, 1500);
        EXPECT_EQ(stage->last.lOffset, c.offset);
        EXPECT_EQ(stage->last.bFront, c.front);
    }
}

TEST(SpecialFilterStages, CutRecordsFollowTheSensorOffsetAndTheFoundCard) {
    tagDETECT4POINTSINFO corners{};
    corners.ulSize = kDetect4PointsInfoSize;
    corners.rectDoc = {30, 40, 130, 100};
    corners.lTopMargin = 118; // lines at 600 dpi
    corners.lBottomMargin = 20;
    tagFEEDINGDIRECTIONINFO feed{kFeedingDirectionInfoSize, 0, 100, 10, 10};
    tagFILTERDUPLEXINFO d = duplexInfo(200, 300, 300, 1, 600);
    d.OutputImageInfo.lXpos = 4;
    d.OutputImageInfo.lYpos = 6;
    d.OutputImageInfo.lWidth = 180;
    d.OutputImageInfo.lHeight = 250;
    d.BackNormalFilterInfo.bAutoSize = 1;
    for (tagSPECIALFILTERINFO* s : {&d.FrontSpecialFilterInfo, &d.BackSpecialFilterInfo}) {
        s->pDetect4PointsInfo = &corners;
        s->pFeedingDirectionInfo = &feed;
    }
    d.FrontSpecialFilterInfo.bCardScan = 1;
    TestPipeline pipeline;
    // 8500 micrometres * 600 / 25400 is 200.8, cut to 200 lines. The sign is kept.
    pipeline.setOffset(-8500);
    ASSERT_EQ(take(pipeline, &d), kIPDone);

    auto* offset = install<tagCUTOFFSETSTAGEINFO>(pipeline.cutOffset(kSideBack), kModePassThrough);
    CImg back = patternPage(200, 300, 1, 0, 600);
    EXPECT_EQ(pipeline.execCutOffset(back, kSideBack, kWhole), kIPDone);
    EXPECT_EQ(offset->last.lOffset, -200) << "8500 micrometres at 600 dpi";
    EXPECT_EQ(offset->last.lSide, 1);
    EXPECT_EQ(offset->last.lLength, 300 + 118 + 20) << "a cropped side keeps its margins";

    // The card is cut at the document found and centred on the page.
    auto* cut = install<tagCUTOUTSTAGEINFO>(pipeline.cutOut(kSideFront), kModeCollect);
    CImg front = patternPage(200, 300, 1, 0, 300); // already at 300 dpi
    EXPECT_EQ(pipeline.execCutOut(front, kSideFront, kWhole), kIPDone);
    const tagCUTOUTSTAGEINFO& r = cut->last;
    EXPECT_EQ(r.lSrcXOffset, 30);
    EXPECT_EQ(r.lSrcYOffset, 40);
    EXPECT_EQ(r.lWidth, 100);
    EXPECT_EQ(r.lHeight, 60);
    // (200 - 100) / 2 centres the card on the 200-pixel page, and the output window's left edge at
    // 4 is taken off, which gives 46.
    EXPECT_EQ(r.lDstXOffset, (200 - 100) / 2 - 4);
    // The top margin is in lines at 600 dpi: 118 halves to 59, and less the window's top at 6 that
    // leaves 53.
    EXPECT_EQ(r.lDstYOffset, 118 * 300 / 600 - 6);
    EXPECT_EQ(r.lOutWidth, 180);
    EXPECT_EQ(r.lOutHeight, 250);
    // A cropped side is not cut out.
    CImg backPage = patternPage(16, 16, 1);
    EXPECT_EQ(pipeline.execCutOut(backPage, kSideBack, kWhole), kIPDone);
    // The controller stays empty: the step returns done without creating a stage.
    EXPECT_FALSE(pipeline.cutOut(kSideBack).hasStage());
}

TEST(SpecialFilterStages, DeskewGetsTheCornersAndTheTextSlantThreshold) {
    tagDETECT4POINTSINFO corners{};
    corners.ulSize = kDetect4PointsInfoSize;
    // The coordinates all differ, so a mix-up of x and y or of the two corners would show.
    corners.LeftTop = {5, 7};
    corners.RightBottom = {200, 300};
    corners.vectorSlant = {1000, 17};
    tagSKEWCORRECTIONTYPEINFO byText{8, 1};
    tagGRCINFO tone{};
    tone.ulSize = kGRCInfoSize;
    tone.ucBrightness = 200;
    for (bool withTone : {false, true}) {
        SCOPED_TRACE(withTone);
        tagFILTERSIMPLEXINFO s = simplexInfo(64, 64, 1);
        s.NormalFilterInfo.bSkewCorrection = 1;
        s.NormalFilterInfo.pSkewCorrectionInfo = &byText;
        // Without a tone record the threshold must come from brightness 128; with one, from its
        // ucBrightness of 200.
        s.NormalFilterInfo.pGRCInfo = withTone ? &tone : nullptr;
        s.SpecialFilterInfo.pDetect4PointsInfo = &corners;
        TestPipeline pipeline;
        ASSERT_EQ(take(pipeline, &s), kIPDone);
        auto* stage = install<tagSKEWCORRECTIONINFO>(pipeline.skew(), kModeCollect);
        CImg page = patternPage(64, 64, 1);
        EXPECT_EQ(pipeline.execSkewCorrection(page, kSideFront, kWhole), kIPDone);
        const tagSKEWCORRECTIONINFO& r = stage->last;
        EXPECT_EQ(r.LeftTop.y, 7);
        EXPECT_EQ(r.RightBottom.x, 200);
        EXPECT_EQ(r.vectorSlant.y, 17);
        EXPECT_EQ(r.lOutWidth, 64);
        EXPECT_EQ(r.bSkewByContents, 1);
        EXPECT_EQ(r.ucThreshold, BinarizeTableBuilder::getThresholdTable(withTone ? 200 : 128));
    }
}

TEST(SpecialFilterStages, ResolutionConversionRescalesTheCorners) {
    tagDETECT4POINTSINFO corners{};
    corners.ulSize = kDetect4PointsInfoSize;
    corners.LeftTop = {100, 50};
    // 501 and 1001 are odd: halved to 300 dpi they give 250 and 500, so fractions are dropped.
    corners.rectDoc = {100, 50, 501, 1001};
    tagFILTERSIMPLEXINFO s = simplexInfo(64, 64, 1, 600);
    s.OutputImageInfo.lXResolution = s.OutputImageInfo.lYResolution = 300;
    s.SpecialFilterInfo.pDetect4PointsInfo = &corners;
    TestPipeline pipeline;
    ASSERT_EQ(take(pipeline, &s), kIPDone);
    CImg page = patternPage(64, 64, 1, 0, 600);
    EXPECT_EQ(pipeline.execResolutionConvertNormal(page, kSideFront, kWhole), kIPDone);
    EXPECT_EQ(info(page).lWidth, 32);
    EXPECT_EQ(info(page).lYResolution, 300);
    // The caller's corners are rewritten in place, so steps after this one find them in output
    // pixels.
    EXPECT_EQ(corners.LeftTop.x, 50);
    EXPECT_EQ(corners.LeftTop.y, 25);
    EXPECT_EQ(corners.rectDoc.right, 250);
    EXPECT_EQ(corners.rectDoc.bottom, 500);
}

TEST(SpecialFilterPage, FolioPagesRunOneChainAndOneLayout) {
    // The offset of -8500 micrometres is 100 lines at 300 dpi, so a 160-line scan leaves the 60
    // lines asked for as H - 100.
    constexpr int W = 32, H = 160;
    const std::vector<uint8_t> f = sidePixels(W, H, 1, 1), b = sidePixels(W, H, 1, 2);
    const std::vector<uint8_t> stream =
        qxsim::buildDuplexJpeg({f.data(), W, H, 0, 1, 300}, {b.data(), W, H, 0, 1, 300}, kQuality);
    for (bool folio : {true, false}) {
        SCOPED_TRACE(folio);
        tagFILTERDUPLEXINFO d = duplexInfo(W, H, H - 100, 1);
        d.bFolio = folio;
        TestPipeline pipeline;
        pipeline.setOffset(-8500);
        auto* join = install<tagPUTIMAGEONSIDEINFO>(pipeline.folio(), kModePassThrough);
        CImg raw = rawImage(stream, 2 * W, 1, 300);
        CImg back;
        // The back image goes in before the run and is fetched after it, as IPInterface itself
        // carries a single image.
        pipeline.setBackImage(back);
        ASSERT_EQ(pipeline.IPInterface(raw, &d), kIPDone);
        pipeline.getBackImage(back);
        // The joining stage is called once per side, hence two calls for one page.
        EXPECT_EQ(join->calls.size(), folio ? 2u : 0u);
        EXPECT_TRUE(pipeline.fixPage(kSideFront).hasStage());
        // Once joined, the page goes through the front chain alone, so no stage is made for the
        // back.
        EXPECT_EQ(pipeline.fixPage(kSideBack).hasStage(), !folio);
        EXPECT_EQ(back.isNull(), folio) << "the joined page replaces both sides";
    }
}

TEST(SpecialFilterPage, ClearKeepsThePlatenColour) {
    tagADJUSTINFO adjust{};
    adjust.ulSize = kAdjustInfoSize;
    CImg white;
    white.createImg(4, 1, 8, 3, 0, 300, 300);
    std::memset(info(white).pImg, 210, info(white).tImageSize);
    CImg second;
    TestPipeline pipeline;
    ASSERT_EQ(pipeline.makeShadingData(white, second, &adjust, kSideBack, nullptr, 0), kIPDone);
    tagFILTERSIMPLEXINFO s = simplexInfo(16, 16, 1);
    ASSERT_EQ(take(pipeline, &s), kIPDone);
    CImg page = patternPage(16, 16, 1);
    // Runs a step so that a stage exists; otherwise its absence after clear would prove nothing.
    ASSERT_EQ(pipeline.execCutOut(page, kSideFront, kWhole), kIPDone);
    pipeline.clear();
    EXPECT_FALSE(pipeline.cutOut(kSideFront).hasStage());
    ASSERT_NE(pipeline.shading(kSideBack), nullptr);
    // The reference line is filled with 210 throughout, so its mean is 210 in each channel.
    EXPECT_EQ(pipeline.shading(kSideBack)->platenColor().red, 210);
    EXPECT_EQ(pipeline.shading(kSideBack)->platenColor().isColor, 1);
}
