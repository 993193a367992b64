/*
 * Drives CNormalFilter, the chain of page filters, through TestChain, which replaces the
 * model-specific stages with ones that do nothing. Settings owns the records a caller would pass;
 * a test links the ones it wants, hands them over with take(), then runs the whole chain or a
 * single exec method. The chain keeps pointers to the linked records, reads them again while it
 * runs and writes answers back into them, so Settings must stay alive until the chain is done.
 * Where the parameters of a stage matter, install() puts a recorder into the stage's controller
 * and the test looks at what arrived there. Each band or page state decides whether a stage runs
 * at once or waits for the last band.
 */
#include "pipeline/NormalFilter.h"

#include "ChainFixture.h"
#include "filters/GammaBuilderImp.h"
#include "frame/tests/FailingAlloc.h"
#include "pipeline/StageFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Kdi::Rasto;
using namespace chain_test;

namespace {

using State = CNormalFilter::tagIMAGESTATE;

// The chain with the model pipeline's five stages passing, run on one side.
class TestChain : public CNormalFilter {
public:
    const char* getName() const override { return "TestChain"; }
    // The four entry points differ just in the state they pass on, and all run as the front side.
    // Tests that need the back side call an exec method directly.
    int IP(CImg& image) override { return execNormalFilter(image, kSideFront, kWholePage); }
    int IPFirst(CImg& band) override { return execNormalFilter(band, kSideFront, kFirstBand); }
    int IPMiddle(CImg& band) override { return execNormalFilter(band, kSideFront, kMiddleBand); }
    int IPLast(CImg& band) override { return execNormalFilter(band, kSideFront, kLastBand); }
    int32_t getMaxWidthWithoutDummyPixels(int32_t width, int32_t) override { return width; }
    // These five answer kIPDone without touching the image, so a change in a page comes from the
    // stages of CNormalFilter itself.
    int execDetectColorOrGray(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execResolutionConvertNormal(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execResolutionConvertWithReduceMoire(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execSkewCorrection(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }
    int execAutoSize(CImg&, tagSIDE, tagIMAGESTATE) override { return kIPDone; }

    using CNormalFilter::pageInfo;
    // Hands out the chain's own controllers, so that a recorder can be installed in one or its
    // mode and stage looked at. Four of them exist once per side; the folio one is shared, since
    // it works on both sides together.
    Controller& rotation(tagSIDE side) { return m_Rotate90x[side]; }
    Controller& blankPage(tagSIDE side) { return m_IsBlankPage[side]; }
    Controller& textDirection(tagSIDE side) { return m_TextImageDirection[side]; }
    Controller& edge(tagSIDE side) { return m_EmphasisEdge[side]; }
    Controller& folio() { return m_PutImageOnSide; }
};

// All the records one side can point to, and a two-sided page record.
struct Settings {
    // Zeroed, so no record is linked and every switch is off until a test sets it. Linked pointers
    // lead into this same object: a copy of Settings would still point into the original.
    tagNORMALFILTERPAGEINFO page{};
    tagGRAYTOBINARYINFO binary{kGrayToBinaryInfoSize, 0, 128, 128};
    tagERASEBACKPAGEINFO eraseBack{kEraseBackPageInfoSize, 1, 30};
    tagGRCINFO tone{};
    tagDETECTCOLORORGRAYINFO colorOrGray{kDetectColorOrGrayInfoSize, 4, 0, 0, 0, 0, 0, 0, 0};
    tagROTATE90XINFO rotation{kRotate90xInfoSize, 0};
    tagTEXTIMAGEDIRECTIONINFO text{kTextImageDirectionInfoSize, 3, 0, 0, 0.0};
    // The answer field starts at 7, neither yes nor no, so that both the clearing and the later
    // answer can be seen.
    tagBLANKPAGEINFO blank{kBlankPageInfoSize, 20, 7};
    tagEMPHASISEDGEINFO edge{8, 3};

    Settings() {
        // Sizes are set because setInfo() tells record versions apart by them and refuses those it
        // does not know.
        tone.ulSize = kGRCInfoSize;
        page.ulSize = kNormalFilterPageInfoSize;
        for (Kdi::tagIMAGEINFO* image : {&page.InputImageInfo, &page.OutputImageInfo}) {
            image->ulSize = Kdi::kImageInfoSize;
            image->lBps = 8;
            image->lSpp = 1;
        }
        page.FrontNormalFilterInfo.ulSize = kNormalFilterInfoSize80;
        page.BackNormalFilterInfo.ulSize = kNormalFilterInfoSize80;
    }
    tagNORMALFILTERINFO& front() { return page.FrontNormalFilterInfo; }
    tagNORMALFILTERINFO& back() { return page.BackNormalFilterInfo; }
};

int take(TestChain& chain, Settings& s) {
    // The settings go in without a page, so an empty image is enough. The result is that of
    // setInfo() alone; no stage has run yet.
    CImg none;
    return chain.setInfo(none, &s.page);
}

} // namespace

TEST(NormalFilterSettings, RefusedRecordsLeaveEveryStageOff) {
    struct Case {
        const char* what;
        uint32_t pageSize, frontSize, backSize;
    };
    // Each row has one size that is wrong for its form. The back block counts in the two-sided
    // forms 224 and 272, and the front block also in the single-sided 188.
    const Case cases[] = {
        {"back block of an unknown version", 272, 80, 60},
        {"front block of an unknown version", 224, 57, 80},
        {"single-side form with a bad front block", 188, 0, 80},
        {"unknown record size", 200, 80, 80},
        {"two-side size one too large", 273, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestChain chain;
        Settings ok;
        // Good settings are stored first, so that the checks below prove the refused call wiped
        // them and did not merely leave an empty chain empty.
        ok.front().bInverse = 1;
        ASSERT_EQ(take(chain, ok), kIPDone);
        Settings s;
        s.page.ulSize = c.pageSize;
        s.front().ulSize = c.frontSize;
        s.back().ulSize = c.backSize;
        s.front().bInverse = 1;
        s.front().pGRCInfo = &s.tone;
        EXPECT_EQ(take(chain, s), kIPBadParameter);
        const tagNORMALFILTERPAGEINFO& stored = chain.pageInfo();
        // Size 0 marks the stored record as empty. Keeping the old settings would let the next
        // page run with filters its caller never asked for.
        EXPECT_EQ(stored.ulSize, 0u);
        EXPECT_EQ(stored.FrontNormalFilterInfo.bInverse, 0);
        EXPECT_EQ(stored.FrontNormalFilterInfo.pGRCInfo, nullptr);
        // With nothing switched on a page passes the chain unchanged.
        CImg page = patternPage(8, 4, 1);
        const auto before = bytesOf(page);
        EXPECT_EQ(chain.IP(page), kIPDone);
        EXPECT_EQ(bytesOf(page), before);
    }
    TestChain chain;
    CImg none;
    EXPECT_EQ(chain.setInfo(none, nullptr), kIPBadParameter);
}

TEST(NormalFilterSettings, OlderVersionsReadTheirMissingFieldsAsZero) {
    tagEPUBFILTERINFO epub{8, 2};
    tagSKEWCORRECTIONTYPEINFO skew{8, 1};
    tagBINIPFILTERINFO binIP{8, 1};
    struct Case {
        uint32_t version;
        bool detectResolution, epub, skew, binIP;
    };
    // Each version adds fields at the end: 64 brings resolution detection and colour saturation,
    // 68 the EPub record, 76 skew correction and photo mode, 80 the BinIP record.
    for (const Case& c : {Case{56, false, false, false, false}, Case{64, true, false, false, false},
                          Case{68, true, true, false, false}, Case{76, true, true, true, false},
                          Case{80, true, true, true, true}}) {
        SCOPED_TRACE(c.version);
        Settings s;
        s.page.ulSize = 164; // single-side form
        tagNORMALFILTERINFO& f = s.front();
        f.ulSize = c.version;
        f.bInverse = 1;
        // All the newer fields are filled in whatever the version says, so one that is read beyond
        // the stated size turns up as a non-zero value.
        f.bDetectResolution = 1;
        f.bColorSaturation = 1;
        f.pEPubFilterInfo = &epub;
        f.pSkewCorrectionInfo = &skew;
        f.bPhotoMode = 1;
        f.pBinIPFilterInfo = &binIP;
        s.back().bInverse = 1; // not read in the single-side form
        TestChain chain;
        ASSERT_EQ(take(chain, s), kIPDone);
        const tagNORMALFILTERPAGEINFO& stored = chain.pageInfo();
        // The stored record has the single-side size 188 for all five versions, although the
        // caller's says 164: older forms are widened on the way in.
        EXPECT_EQ(stored.ulSize, 188u);
        const tagNORMALFILTERINFO& got = stored.FrontNormalFilterInfo;
        EXPECT_EQ(got.bInverse, 1);
        EXPECT_EQ(got.bDetectResolution != 0, c.detectResolution);
        EXPECT_EQ(got.bColorSaturation != 0, c.detectResolution);
        EXPECT_EQ(got.pEPubFilterInfo != nullptr, c.epub);
        EXPECT_EQ(got.pSkewCorrectionInfo != nullptr, c.skew);
        EXPECT_EQ(got.bPhotoMode != 0, c.skew);
        EXPECT_EQ(got.pBinIPFilterInfo != nullptr, c.binIP);
        // The back block stays empty, even though the caller's memory holds a valid one with
        // inversion switched on.
        EXPECT_EQ(stored.BackNormalFilterInfo.ulSize, 0u);
        EXPECT_EQ(stored.BackNormalFilterInfo.bInverse, 0);
    }
}

TEST(NormalFilterSettings, WholePageBinarisationRefusesSettingsItCannotCombineWith) {
    struct Case {
        const char* what;
        uint32_t method;
        bool eraseBack, colorOrGray;
        uint8_t brightness, contrast;
        bool onBack;
        int expected;
    };
    // Method 8 clashes with show-through removal in any case, and with the tone record when
    // brightness and contrast are both set, unless colour detection is on. Contrast 20 with
    // brightness 0 therefore passes, and method 1 passes with everything.
    const Case cases[] = {
        {"method 8 with show-through removal", 8, true, false, 0, 0, false, kIPSequenceError},
        {"show-through removal wins over colour detection", 8, true, true, 0, 0, false, kIPSequenceError},
        {"method 8 with brightness and contrast", 8, false, false, 10, 20, false, kIPSequenceError},
        {"colour detection allows the tone record", 8, false, true, 10, 20, false, kIPDone},
        {"tone record with the tables only", 8, false, false, 0, 20, false, kIPDone},
        {"method 1 with show-through removal", 1, true, false, 10, 20, false, kIPDone},
        {"the back side is checked too", 8, true, false, 0, 0, true, kIPSequenceError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        // Only the chosen side gets records, so in the last row the error can come from nowhere
        // but the back.
        tagNORMALFILTERINFO& side = c.onBack ? s.back() : s.front();
        s.binary.Method = c.method;
        s.tone.ucBrightness = c.brightness;
        s.tone.ucContrast = c.contrast;
        side.pGrayToBinaryInfo = &s.binary;
        side.pGRCInfo = &s.tone;
        side.pEraseBackPageInfo = c.eraseBack ? &s.eraseBack : nullptr;
        side.pDetectColorOrGrayInfo = c.colorOrGray ? &s.colorOrGray : nullptr;
        TestChain chain;
        EXPECT_EQ(take(chain, s), c.expected);
        // Refused combinations stay stored.
        EXPECT_EQ(chain.pageInfo().ulSize, kNormalFilterPageInfoSize);
    }
}

TEST(NormalFilterChain, InversionRunsOnEveryBandAsItArrives) {
    Settings s;
    s.front().bInverse = 1;
    TestChain chain;
    const State states[] = {CNormalFilter::kFirstBand, CNormalFilter::kMiddleBand, CNormalFilter::kLastBand};
    for (int i = 0; i < 3; ++i) {
        // The settings are handed over again before each band, as a caller may do; this must not
        // disturb a page that is under way.
        ASSERT_EQ(take(chain, s), kIPDone);
        CImg band = patternPage(16, 5, 1, i);
        auto expected = bytesOf(band);
        for (uint8_t& b : expected)
            b = uint8_t(255 - b);
        EXPECT_EQ(chain.execNormalFilter(band, kSideFront, states[i]), kIPDone);
        // Checked after each band and not at the end: inversion needs no neighbouring lines, so it
        // must not hold a band back.
        EXPECT_EQ(bytesOf(band), expected) << "band " << i;
    }
    // A colour page is refused and stays as it was.
    s.page.OutputImageInfo.lSpp = 3;
    ASSERT_EQ(take(chain, s), kIPDone);
    CImg colour = patternPage(16, 5, 3);
    const auto before = bytesOf(colour);
    EXPECT_EQ(chain.execNormalFilter(colour, kSideFront, CNormalFilter::kWholePage), kIPBadParameter);
    // The refusal has to come before the first byte is changed, or the caller would be left with a
    // half-inverted page.
    EXPECT_EQ(bytesOf(colour), before);
}

TEST(NormalFilterChain, BlankPageTestRunsOnceOnTheWholePageAndWritesItsAnswerThen) {
    Settings s;
    s.front().pBlankPageInfo = &s.blank;
    TestChain chain;
    ASSERT_EQ(take(chain, s), kIPDone);
    CImg first = patternPage(16, 10, 1);
    EXPECT_EQ(chain.IPFirst(first), kIPDone);
    // Taking the band empties the caller's image, and the call still answers kIPDone. Callers must
    // not expect lines back from each call.
    EXPECT_TRUE(first.isNull()) << "the band is gathered";
    EXPECT_EQ(s.blank.bBlankPage, 0) << "cleared at every call";
    // The stage the chain made gathers whole pages; a recorder takes its place.
    CIPController<CIPBase>& c = chain.blankPage(kSideFront);
    ASSERT_EQ(c.mode(), kModeCollect);
    auto* stage = install<tagISBLANKPAGESTAGEINFO>(c, c.mode());
    // Stands in for the real test and writes its answer through pResult, the way the stage reports
    // to the chain.
    stage->onRun = [](tagISBLANKPAGESTAGEINFO& r, CImg&) { *r.pResult = 1; };
    CImg first2 = patternPage(16, 10, 1);
    CImg middle = patternPage(16, 10, 1);
    CImg last = patternPage(16, 6, 1);
    EXPECT_EQ(chain.IPFirst(first2), kIPDone);
    EXPECT_EQ(chain.IPMiddle(middle), kIPDone);
    // The answer is still the cleared value after two bands, because the stage has not run.
    EXPECT_EQ(s.blank.bBlankPage, 0);
    EXPECT_EQ(chain.IPLast(last), kIPDone);
    EXPECT_EQ(stage->calls, (std::vector<std::string>{"setInfo", "IP"}));
    // One image of 10 + 10 + 6 lines. The band given before the recorder was installed is not part
    // of it.
    EXPECT_EQ(stage->heights, std::vector<int32_t>{26});
    EXPECT_EQ(stage->last.ulSize, 24u);
    EXPECT_EQ(stage->last.lBlankSkipSlice, 20);
    EXPECT_EQ(stage->last.ucLevel1, 128);
    EXPECT_EQ(stage->last.ucLevel2, 128);
    EXPECT_EQ(s.blank.bBlankPage, 1);

    // Changed after setInfo() and without a new take(): the linked record is read, and its size
    // checked, when the stage is run.
    s.blank.ulSize = 16;
    CImg page = patternPage(16, 4, 1);
    EXPECT_EQ(chain.IP(page), kIPBadParameter);
}

TEST(NormalFilterChain, AStageThatDoesNotHandleThePageEndsTheChain) {
    Settings s;
    s.front().pRotate90xInfo = &s.rotation;
    s.rotation.lDegree = -90; // counter-clockwise turns are not handled
    s.front().bInverse = 1;
    TestChain chain;
    ASSERT_EQ(take(chain, s), kIPDone);
    CImg page = patternPage(16, 4, 1);
    const auto before = bytesOf(page);
    EXPECT_EQ(chain.IP(page), kIPNotSupported);
    // Inversion is on and would have changed every byte, so an unchanged page shows that it comes
    // after rotation and was skipped.
    EXPECT_EQ(bytesOf(page), before) << "the stages after it do not run";
}

TEST(NormalFilterChain, RotationUndoesTheTextOrientationAndAddsTheUserTurn) {
    struct Case {
        tagSIDE side;
        bool text, rotation;
        int32_t expected; // -1: no stage
    };
    // Text found at 90 degrees is undone by 360 - 90 = 270. The user's 90 counts as 90 on the
    // front and as 360 - 90 = 270 on the back. Both together give 270 + 90 = 360 in front and 270
    // + 270 = 540 behind; the sum is passed on without being reduced to one turn.
    for (const Case& c : {Case{kSideBack, true, true, 540}, Case{kSideFront, true, true, 360},
                          Case{kSideFront, false, true, 90}, Case{kSideBack, false, true, 270},
                          Case{kSideFront, true, false, 270}, Case{kSideFront, false, false, -1}}) {
        SCOPED_TRACE(testing::Message()
                     << "side " << c.side << " text " << c.text << " rotation " << c.rotation);
        Settings s;
        // Set by hand in place of a detection run; execRotate90x() takes the angle from the
        // caller's text record.
        s.text.nDeg = 90;
        s.rotation.lDegree = 90;
        for (tagNORMALFILTERINFO* side : {&s.front(), &s.back()}) {
            side->pTextImageDirectionInfo = c.text ? &s.text : nullptr;
            side->pRotate90xInfo = c.rotation ? &s.rotation : nullptr;
        }
        TestChain chain;
        ASSERT_EQ(take(chain, s), kIPDone);
        Recorder<tagROTATE90XINFO>* stage = nullptr;
        // No recorder goes in when no turn is expected, because hasStage() must then show that the
        // chain did not create a stage of its own.
        if (c.expected >= 0)
            stage = install<tagROTATE90XINFO>(chain.rotation(c.side), kModeCollect);
        CImg page = patternPage(8, 4, 1);
        EXPECT_EQ(chain.execRotate90x(page, c.side, CNormalFilter::kWholePage), kIPDone);
        if (stage == nullptr) {
            EXPECT_FALSE(chain.rotation(c.side).hasStage());
            continue;
        }
        EXPECT_EQ(stage->last.ulSize, 8u);
        EXPECT_EQ(stage->last.lDegree, c.expected);
    }
}

TEST(NormalFilterChain, TextOrientationIsCopiedBackAfterTheWholePageOnly) {
    Settings s;
    s.front().pTextImageDirectionInfo = &s.text;
    // A leftover from an earlier page. It must be gone after the first band, or rotation could act
    // on a stale angle.
    s.text.nDeg = 5;
    TestChain chain;
    ASSERT_EQ(take(chain, s), kIPDone);
    auto* stage = install<tagTEXTIMAGEDIRECTIONINFO>(chain.textDirection(kSideFront), kModeCollect);
    stage->degree = 270;
    stage->radian = 4.712;
    CImg first = patternPage(8, 4, 1);
    EXPECT_EQ(chain.execTextImageDirection(first, kSideFront, CNormalFilter::kFirstBand), kIPDone);
    EXPECT_EQ(s.text.nDeg, 0);
    EXPECT_EQ(s.text.dRad, 0.0);
    CImg last = patternPage(8, 4, 1);
    EXPECT_EQ(chain.execTextImageDirection(last, kSideFront, CNormalFilter::kLastBand), kIPDone);
    // Both bands together cause a single run, on the last one; the first was only gathered.
    EXPECT_EQ(stage->calls, (std::vector<std::string>{"setInfo", "IP"}));
    EXPECT_EQ(stage->last.tidlang, 3);
    EXPECT_EQ(s.text.nDeg, 270);
    EXPECT_DOUBLE_EQ(s.text.dRad, 4.712);
}

TEST(NormalFilterChain, EdgeEmphasisGetsTheParametersOfItsLevel) {
    Settings s;
    s.front().pEmphasisEdgeInfo = &s.edge;
    TestChain chain;
    ASSERT_EQ(take(chain, s), kIPDone);
    // The recorder has to be in place before the call, since the parameters are visible only in
    // what the stage receives.
    auto* stage = install<tagEMPHASISEDGEV3INFO>(chain.edge(kSideFront), 3);
    CImg gray = patternPage(8, 4, 1);
    EXPECT_EQ(chain.execEmphasisEdge(gray, kSideFront, CNormalFilter::kWholePage), kIPDone);
    const tagEMPHASISEDGEV3INFO& r = stage->last;
    const int32_t got[] = {int32_t(r.reserved1), int32_t(r.reserved2), int32_t(r.ulSize), int32_t(r.ulLevel),
                           r.bUseParameter,      r.lThreshold1,        r.lNumerator1,     r.lDenominator1,
                           r.lThreshold2,        r.lNumerator2,        r.lDenominator2};
    // In the order of the list above: size 44, level 3, own parameters on, then threshold 224 with
    // 1/8 and threshold 192 with 1/32.
    const int32_t expected[] = {0, 0, 44, 3, 1, 224, 1, 8, 192, 1, 32};
    EXPECT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(expected)));

    // Levels without parameters, and levels outside the tables, leave the page alone.
    struct Case {
        uint32_t level;
        int32_t spp;
    };
    // Gray and colour pages are both tried, as the parameters depend on the samples per pixel.
    // 0xFFFFFFFF would be -1 as a signed number and slip past a check of the upper bound alone.
    for (const Case& c : {Case{1, 1}, Case{2, 3}, Case{0, 1}, Case{6, 3}, Case{0xFFFFFFFF, 1}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " spp " << c.spp);
        // The level 3 run above left its calls in the recorder, which would hide whether this
        // level reached the stage.
        stage->calls.clear();
        s.edge.ulEmphasisLevel = c.level;
        CImg page = patternPage(8, 4, c.spp);
        const auto before = bytesOf(page);
        EXPECT_EQ(chain.execEmphasisEdge(page, kSideFront, CNormalFilter::kWholePage), kIPDone);
        EXPECT_TRUE(stage->calls.empty());
        EXPECT_EQ(bytesOf(page), before);
    }
}

TEST(NormalFilterChain, ToneCurveFollowsTheOutputKind) {
    // A black-and-white output without a binarisation record cannot be toned.
    {
        Settings s;
        // One bit per sample makes the output black and white, while the page given to the stage
        // is still 8-bit gray.
        s.page.OutputImageInfo.lBps = 1;
        s.front().pGRCInfo = &s.tone;
        TestChain chain;
        ASSERT_EQ(take(chain, s), kIPDone);
        CImg page = patternPage(8, 4, 1);
        EXPECT_EQ(chain.execGRC(page, kSideFront, CNormalFilter::kWholePage), kIPBadParameter);
    }
    // For black-and-white output the curve is built for the binariser; the
    // tone stage builds it into the caller's record.
    using QXT72::GammaBuilderImp;
    struct Case {
        uint32_t method;
        void (*build)(unsigned char*, int32_t, int32_t, int32_t);
    };
    // The binarisation method picks the curve: method 1 gets the error diffusion one, method 0 the
    // plain binary one.
    for (const Case& c :
         {Case{1, GammaBuilderImp::buildErrorDiffusionGamma}, Case{0, GammaBuilderImp::buildBinGamma}}) {
        SCOPED_TRACE(c.method);
        Settings s;
        s.page.OutputImageInfo.lBps = 1;
        s.tone.ucBrightness = 140;
        s.tone.ucContrast = 128;
        s.binary.Method = c.method;
        s.front().pGRCInfo = &s.tone;
        s.front().pGrayToBinaryInfo = &s.binary;
        TestChain chain;
        ASSERT_EQ(take(chain, s), kIPDone);
        CImg page = patternPage(8, 4, 1);
        ASSERT_EQ(chain.execGRC(page, kSideFront, CNormalFilter::kWholePage), kIPDone);
        unsigned char expected[256];
        // Brightness goes in as it is, but contrast is first turned into a level by
        // CGRC::contrastLevel(), so passing 128 directly would build another curve.
        c.build(expected, 256, 140, CGRC::contrastLevel(128));
        // No recorder is used here: the real tone stage fills the table in the caller's own
        // record, which is why it can be read from s.tone.
        EXPECT_EQ(std::memcmp(s.tone.ucGrayTable, expected, 256), 0);
    }
}

TEST(NormalFilterChain, FolioStageRunsOnThePresentSideAndEmptiesTheOther) {
    Settings s;
    s.page.bFolio = 1;
    int frontShading = 0, backShading = 0;
    for (bool frontPresent : {true, false}) {
        SCOPED_TRACE(frontPresent);
        TestChain chain;
        ASSERT_EQ(take(chain, s), kIPDone);
        auto* stage = install<tagPUTIMAGEONSIDEINFO>(chain.folio(), kModePassThrough);
        // The front decides: when it is there the stage runs on it, otherwise on the back. The
        // back is given in both rounds.
        CImg front = frontPresent ? patternPage(8, 4, 1) : CImg();
        CImg back = patternPage(8, 4, 1, 3);
        EXPECT_EQ(
            chain.execPutImageOnSide(front, back, CNormalFilter::kWholePage, &frontShading, &backShading),
            kIPDone);
        EXPECT_EQ(stage->last.ulSize, 24u);
        EXPECT_EQ(stage->last.lLinePadding, 1);
        EXPECT_EQ(stage->last.bFront, frontPresent ? 1 : 0);
        // Compares addresses: the stage gets the caller's own image object, not a copy, and the
        // shading pointers below swap along with the sides.
        EXPECT_EQ(stage->last.pOtherImage, frontPresent ? &back : &front);
        EXPECT_EQ(stage->last.pShading, frontPresent ? &frontShading : &backShading);
        EXPECT_EQ(stage->last.pOtherShading, frontPresent ? &backShading : &frontShading);
        // With both sides present the back is emptied, since one image now stands for the two. In
        // the second round the front was empty from the start.
        EXPECT_TRUE((frontPresent ? back : front).isNull());
        EXPECT_FALSE((frontPresent ? front : back).isNull());
    }
}

TEST(NormalFilterChain, OcrPathMustFitItsBuffer) {
    TestChain chain;
    // 1023 characters and the closing zero fill a 1024-byte buffer exactly; one more character has
    // to be refused, not cut off.
    const std::string fits(1023, 'a');
    EXPECT_EQ(chain.setOcrPath(fits.c_str()), 0);
    EXPECT_EQ(chain.ocrPath(), fits);
    EXPECT_EQ(chain.setOcrPath(nullptr), -1);
    // A refused path, null or too long, leaves the earlier one in force.
    EXPECT_EQ(chain.ocrPath(), fits);
    const std::string tooLong(1024, 'b');
    EXPECT_EQ(chain.setOcrPath(tooLong.c_str()), -1);
    EXPECT_EQ(chain.ocrPath(), fits);
    // Shorter than the stored path, so the new one must be closed with its own zero, or the tail
    // of the old one would still be read.
    EXPECT_EQ(chain.setOcrPath("/usr/share/orientation"), 0);
    EXPECT_STREQ(chain.ocrPath(), "/usr/share/orientation");
}

TEST(NormalFilterChain, StageThatCannotBeMadeAnswersOutOfMemory) {
    Settings s;
    s.front().pGRCInfo = &s.tone;
    TestChain chain;
    ASSERT_EQ(take(chain, s), kIPDone);
    CImg page = patternPage(8, 4, 1);
    const auto before = bytesOf(page);
    int r;
    {
        // The tone stage carries its 1 KiB record.
        frame_test::FailAllocationsFrom guard(sizeof(tagGRCINFO));
        r = chain.execGRC(page, kSideFront, CNormalFilter::kWholePage);
    }
    EXPECT_EQ(r, kIPOutOfMemory);
    EXPECT_EQ(bytesOf(page), before);
    // The failure must not stick: the same chain makes the stage on the next call without a new
    // setInfo().
    EXPECT_EQ(chain.execGRC(page, kSideFront, CNormalFilter::kWholePage), kIPDone);
}
