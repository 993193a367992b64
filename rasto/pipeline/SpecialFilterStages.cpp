// The model pipeline's stage steps: each decides from the side's settings
// whether its stage runs, builds the stage's record and runs it.
#include "pipeline/SpecialFilter.h"

#include "filters/ColorGapCorrect.h"
#include "filters/ColorSaturate.h"
#include "filters/GammaBuilderImp.h"
#include "filters/RastoQXTamrin/BinarizeTableBuilder.h"
#include "filters/ResolutionConvertNormal.h"
#include "filters/ResolutionConvertWithReduceMoire.h"
#include "filters/RmvShadow.h"
#include "filters/SRGBConversion.h"
#include "frame/RastoLog.h"
#include "geometry/AutoSize.h"
#include "geometry/CutOffset.h"
#include "geometry/CutOut.h"
#include "pipeline/MakePage.h"
#include "pipeline/StageFactory.h"

#include <algorithm>

namespace Kdi::Rasto::QXT72 {
namespace {

// Method that binarises at twice the detected resolution, for pages whose
// resolution the pipeline detects.
constexpr uint32_t kMethodDetectedResolution = 13;
// Compared with the side's Method once execDetectColorOrGray has judged a page black and white; a
// match makes that step drop the edge and tone records.
constexpr uint32_t kMethodWholePage = 8;

// Colour gap is a feeder artefact of the lower resolutions only.
constexpr int32_t kColorGapMaxYResolution = 399;

// Gray thresholds of the colour-or-gray detection around its binarisation
// threshold, by the gray threshold level 0..7.
constexpr uint8_t kGrayBinarizeThreshold = 144;
// Subtracted from the threshold of 144 to give the lower gray limit. Level 0 gives 144 - 55 = 89
// and level 7 gives 144 itself.
constexpr int32_t LOWER_GRAY_THRESHOLD_FROM_SLICE_CONST[8] = {55, 64, 55, 28, 38, 25, 10, 0};
// Added to the same 144 for the upper limit, so level 0 spans 89 to 174, while at level 7 both
// limits meet at 144. Both tables need eight entries, because the level is clamped to 0..7 before
// it indexes them.
constexpr int32_t HIGHER_GRAY_THRESHOLD_FROM_SLICE_CONST[8] = {30, 45, 30, 30, 15, 15, 0, 0};

// Neutral brightness when the side has no tone record.
constexpr uint8_t kNeutralBrightness = 128;

// A side without a feeding-direction record counts as not turned, so callers need no null test of
// their own.
bool isTurned(const tagSPECIALFILTERINFO& special) {
    return special.pFeedingDirectionInfo != nullptr &&
           special.pFeedingDirectionInfo->ulDirection == kFeedingTurned;
}

// The product is formed in 64 bits so that a large coordinate times a resolution cannot overflow
// before the division. The result is cut toward zero: 101 from 300 to 200 dpi gives 20200 / 300 =
// 67, and -101 gives -67. An unknown source resolution (zero or less) returns the value unscaled
// instead of dividing by it.
int32_t scaled(int32_t value, int32_t to, int32_t from) {
    return from > 0 ? static_cast<int32_t>(int64_t(value) * to / from) : value;
}

// Returns a reference, not a copy, so take the values needed from it before a stage replaces the
// image.
const Kdi::tagIMAGEINFO& infoOf(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

// Where the model's gray curve (brightness 128, contrast level 4) reaches
// white for good: the colour-or-gray detection's white threshold.
uint8_t grayWhiteThreshold() {
    // The table is built and searched on the first call only; later calls return the stored value.
    static const uint8_t threshold = [] {
        unsigned char table[256];
        GammaBuilderImp::buildGrayGamma(table, 256, 128, 4);
        int s = 255;
        // A curve that does not end in white gives 255, the same value as a curve whose last entry
        // alone is white.
        if (table[255] != 255)
            return uint8_t(0xFF); // -1 kept as its low byte
        // Walks down from the top for as long as the entry below is still white, so s stops at the
        // start of the closing run. With entries 250 to 255 at 255 and entry 249 at 254 the result
        // is 250; a separate white entry further down is not reached.
        while (s > 0 && table[s - 1] == 255)
            --s;
        return uint8_t(s);
    }();
    return threshold;
}

} // namespace

// Reads the page settings rather than the image passed to a step, so the size is that of the raw
// page even while bands come in. The width goes through a virtual call, so an override that
// narrows it reaches the corner detection as well as the arrangement.
tagCOLLECTARRAYINFO CSpecialFilter::collectArrayInfo() {
    const Kdi::tagIMAGEINFO& in = m_info.InputImageInfo;
    return tagCOLLECTARRAYINFO{kCollectArrayInfoSize,
                               {0, 0, 0},
                               getMaxWidthWithoutDummyPixels(in.lWidth, in.lXResolution),
                               in.lHeight,
                               0};
}

// Common body of the simplex and duplex arrangement; back is null for simplex. Only 8 or 12 bits
// with one or three samples per pixel are accepted. A null image skips that test, since it has no
// pixel data to judge.
int CSpecialFilter::runCollector(CIPController<CCollectArrayForJpeg>& controller, bool duplex, CImg& image,
                                 CImg* back, tagIMAGESTATE state) {
    const Kdi::tagIMAGEINFO& in = infoOf(image);
    // Raw data of another kind cannot be arranged.
    if (!image.isNull() && ((in.lBps != 8 && in.lBps != 12) || (in.lSpp != 1 && in.lSpp != 3)))
        return kIPBadParameter;
    tagCOLLECTARRAYINFO record = collectArrayInfo();
    try {
        // The stage object has to exist before the run, because the back image is handed to it
        // directly and not through the record. Creating it inside the try block turns a failed
        // allocation into kIPOutOfMemory.
        CCollectArrayForJpeg* stage = controller.ensureStage(kModeCollect, duplex);
        if (back != nullptr)
            stage->setBackImage(*back);
        const int r = execIP(controller, image, &record, state);
        // The back image is fetched whatever the run returned, so an error code does not skip the
        // hand-back.
        if (back != nullptr)
            stage->getBackImage(*back);
        // A band the gathered page cannot take (another width or kind) stays
        // with the caller; it must not go on down the pipeline as a page.
        if (r == kIPDone && !isPageEnd(state) && !image.isNull()) {
            // Reached only when a band before the page end comes back as kIPDone with data still
            // in it. At the page end the same outcome is returned unchanged, as the image then
            // carries the page onward.
            Kdi::KdiLogger::writeLog("CSpecialFilter: band does not fit the page gathered so far");
            return kIPBadParameter;
        }
        return r;
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

// Each side has its own controller, so bands of the front and back gather separately.
int CSpecialFilter::execCollectArrayForSimplex(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    return runCollector(m_CollectArrayForSimplex[side], false, image, nullptr, state);
}

// One controller serves both sides here: image goes in as the front and back travels beside it
// through the stage.
int CSpecialFilter::execCollectArrayForDuplex(CImg& image, CImg& back, tagIMAGESTATE state) {
    return runCollector(m_CollectArrayForDuplex, true, image, &back, state);
}

int CSpecialFilter::execExtendBitData12To16(CImg& image, tagIMAGESTATE state) {
    tagCOLLECTARRAYINFO record = collectArrayInfo();
    return createAndRun(m_ExtendBitData12To16, kModePassThrough, makeStage<CExtendBitData12To16>, image,
                        &record, state);
}

// The stage gets the side's corner record by pointer. The skew, auto-size and cut-out steps and
// rescaleCorners work on that same record, so detection has to come before them.
int CSpecialFilter::execDetect4Points(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagSPECIALFILTERINFO& special = specialInfo(side);
    if (special.pDetect4PointsInfo == nullptr)
        return kIPDone;
    const tagCOLLECTARRAYINFO raw = collectArrayInfo();
    tagDETECT4POINTSSTAGEINFO record{kDetect4PointsStageInfoSize,
                                     special.pDetect4PointsInfo,
                                     {{-1, -1}, {-1, -1}},
                                     raw.lWidth,
                                     raw.lHeight,
                                     side == kSideFront ? 1 : 0,
                                     uint8_t(isTurned(special) ? 1 : 0),
                                     0};
    return createAndRun(m_Detect4Points[side], kModeFlushLast, createDetect4Points, image, &record, state);
}

// Runs only if both sides have a corner record; with just one of them the step does nothing and
// reports kIPDone.
int CSpecialFilter::execDetect4PointsDuplex(CImg& front, CImg& back, tagIMAGESTATE state) {
    const tagSPECIALFILTERINFO& f = m_info.FrontSpecialFilterInfo;
    const tagSPECIALFILTERINFO& b = m_info.BackSpecialFilterInfo;
    if (f.pDetect4PointsInfo == nullptr || b.pDetect4PointsInfo == nullptr)
        return kIPDone;
    const tagCOLLECTARRAYINFO raw = collectArrayInfo();
    // The size is tested first, so bDuplexFlag is read only from a record whose ulSize is at least
    // 101. A smaller one counts as no carrier sheet. The back record alone decides this.
    const bool carrierSheet = b.pDetect4PointsInfo->ulSize >= 101 && b.pDetect4PointsInfo->bDuplexFlag != 0;
    tagDETECT4POINTSDUPLEXSTAGEINFO record{kDetect4PointsDuplexStageInfoSize,
                                           f.pDetect4PointsInfo,
                                           b.pDetect4PointsInfo,
                                           {{-1, -1}, {-1, -1}},
                                           raw.lWidth,
                                           raw.lHeight,
                                           &back,
                                           offsetLines(infoOf(front).lYResolution),
                                           1,
                                           uint8_t(isTurned(f) ? 1 : 0),
                                           uint8_t(isTurned(b) ? 1 : 0),
                                           uint8_t(carrierSheet ? 1 : 0)};
    return createAndRun(m_Detect4PointsDuplex, kModeFlushLast, createDetect4PointsDuplex, front, &record,
                        state);
}

// The sensor offset becomes lines at the input's vertical resolution: the default of -8500
// micrometres at 300 dpi is -100.4, cut to -100 lines.
int CSpecialFilter::execCutOffset(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const Kdi::tagIMAGEINFO& in = m_info.InputImageInfo;
    const tagDETECT4POINTSINFO* corners = specialInfo(side).pDetect4PointsInfo;
    // A cropped page keeps the margins the crop needs.
    int64_t length = in.lHeight;
    if (normalInfo(side).bAutoSize && corners != nullptr)
        length += int64_t(corners->lTopMargin) + corners->lBottomMargin;
    // The sum is kept in 64 bits and clamped here, so large margins cannot wrap and negative ones
    // cannot give a length below zero. A height of 3300 with margins of 50 and 50 gives 3400
    // lines.
    tagCUTOFFSETSTAGEINFO record{kCutOffsetStageInfoSize, offsetLines(in.lYResolution), side,
                                 int32_t(std::clamp<int64_t>(length, 0, INT32_MAX))};
    return createAndRun(m_CutOffset[side], kModePassThrough, makeStage<CCutOffset>, image, &record, state);
}

// The stage created here is used again after this step: skew correction, cut-out and
// execPutImageOnSide receive a pointer to it. It must therefore stay alive until the page is
// finished.
int CSpecialFilter::execShading(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagSHADINGINFO* shading = specialInfo(side).pShadingInfo;
    if (shading == nullptr)
        return kIPDone;
    return createAndRun(m_Shading[side], kModePassThrough, makeStage<CShading>, image, shading, state);
}

// The front record switches the step for both sides: without it the back is not turned either,
// even if it has a record of its own.
int CSpecialFilter::execCorrectUnusualScanningDirection(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagFEEDINGDIRECTIONINFO* front = m_info.FrontSpecialFilterInfo.pFeedingDirectionInfo;
    if (front == nullptr)
        return kIPDone;
    const tagSPECIALFILTERINFO& special = specialInfo(side);
    // The data source gives both sides the same record; the front's stands in for a missing one.
    const tagFEEDINGDIRECTIONINFO* own =
        special.pFeedingDirectionInfo ? special.pFeedingDirectionInfo : front;
    // The length comes from the front in every case, while the margins come from the side's own
    // record where there is one. The corner and shadow records go in as pointers, not copies.
    tagCORRECTUNUSUALSCANNINGINFO record{kUnusualTurn180,
                                         front->lLength,
                                         own->lTopMargin,
                                         own->lBottomMargin,
                                         special.pDetect4PointsInfo,
                                         special.pRemoveShadowInfo,
                                         normalInfo(side).bAutoSize};
    return createAndRun(m_CorrectUnusualScanningDirection[side], kModeCollect,
                        createCorrectUnusualScanningDirection, image, &record, state);
}

// The record is just the address of the order parameter, so it is valid only for the length of
// this call.
int CSpecialFilter::runPageLayout(Controller& controller, uint32_t order, CImg& image, tagIMAGESTATE state) {
    return createAndRun(controller, kModeCollect, makeStage<CMakePage>, image, &order, state);
}

// Uses the same stage class as execFixPage but a separate controller, so the two layouts share no
// state. The order is fixed at 0 here; the caller's order is applied by execFixPage.
int CSpecialFilter::execMakePage(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    return runPageLayout(m_MakePage[side], 0, image, state);
}

int CSpecialFilter::execFixPage(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    return runPageLayout(m_FixPage[side], m_info.OutputImageInfo.ulRGBOrder, image, state);
}

// Looks at the image as it arrives, not at the settings: gray pages pass untouched, 300 dpi is
// corrected and 400 dpi is not.
int CSpecialFilter::execColorGapCorrect(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagSPECIALFILTERINFO& special = specialInfo(side);
    const Kdi::tagIMAGEINFO& in = infoOf(image);
    if (special.pColorGapCorrectInfo == nullptr || in.lSpp != 3 || in.lYResolution > kColorGapMaxYResolution)
        return kIPDone;
    tagCOLORGAPCORRECTINFO record{kColorGapCorrectInfoSize, isTurned(special) ? 1u : 0u};
    return createAndRun(m_ColorGapCorrect[side], kModeFlushLast, makeStage<CColorGapCorrect>, image, &record,
                        state);
}

// Changes the record in place and cuts fractions, so it must run once per change of grid. Going
// from 600 to 300 dpi, a corner at 1200 becomes 600, and a second call would make it 300. The axes
// are scaled separately because their resolutions can differ; vectorSlant is left as it is.
void CSpecialFilter::rescaleCorners(tagSIDE side, int32_t toX, int32_t fromX, int32_t toY, int32_t fromY) {
    tagDETECT4POINTSINFO* c = specialInfo(side).pDetect4PointsInfo;
    if (c == nullptr)
        return;
    for (Kdi::tagPOINT* p : {&c->LeftTop, &c->RightTop, &c->LeftBottom, &c->RightBottom}) {
        p->x = scaled(p->x, toX, fromX);
        p->y = scaled(p->y, toY, fromY);
    }
    c->rectDoc.left = scaled(c->rectDoc.left, toX, fromX);
    c->rectDoc.right = scaled(c->rectDoc.right, toX, fromX);
    c->rectDoc.top = scaled(c->rectDoc.top, toY, fromY);
    c->rectDoc.bottom = scaled(c->rectDoc.bottom, toY, fromY);
}

// Common body of both converters. The target size follows from the ratio of the resolutions: 2480
// pixels at 300 dpi become 1653 at 200 dpi. A null image gets a record of zeros, as it has no size
// to scale.
int CSpecialFilter::runResolutionConvert(Controller& controller, bool reduceMoire, CImg& image, tagSIDE side,
                                         tagIMAGESTATE state) {
    const Kdi::tagIMAGEINFO& in = infoOf(image);
    const Kdi::tagIMAGEINFO& out = pageInfo().OutputImageInfo;
    tagRESOLUTIONCONVERTINFO record{kResolutionConvertInfoSize, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!image.isNull())
        record = {kResolutionConvertInfoSize,
                  scaled(in.lWidth, out.lXResolution, in.lXResolution),
                  scaled(in.lHeight, out.lYResolution, in.lYResolution),
                  out.lXResolution,
                  out.lYResolution,
                  in.lWidth,
                  in.lHeight,
                  in.lXResolution,
                  in.lYResolution};
    const int r = reduceMoire
                      ? createAndRun(controller, kModeCollect, makeStage<CResolutionConvertWithReduceMoire>,
                                     image, &record, state)
                      : createAndRun(controller, kModeCollect, makeStage<CResolutionConvertNormal>, image,
                                     &record, state);
    // The corners follow the page only when the conversion succeeded and the page has ended; doing
    // it for each band would scale them repeatedly.
    if (r == kIPDone && isPageEnd(state))
        rescaleCorners(side, out.lXResolution, m_info.InputImageInfo.lXResolution, out.lYResolution,
                       m_info.InputImageInfo.lYResolution);
    return r;
}

// Tests the same flag as execResolutionConvertWithReduceMoire with the opposite sense, so at most
// one of the two converts a side, even when both are called in turn.
int CSpecialFilter::execResolutionConvertNormal(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    if (sideInfo(side).bReduceMoire)
        return kIPDone;
    return runResolutionConvert(m_ResolutionConvertNormal[side], false, image, side, state);
}

int CSpecialFilter::execResolutionConvertWithReduceMoire(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    if (!sideInfo(side).bReduceMoire)
        return kIPDone;
    return runResolutionConvert(m_ResolutionConvertWithReduceMoire[side], true, image, side, state);
}

// Length and margin are converted from input to output lines, so the image must already be at the
// output resolution. A shadow of 120 lines at 600 dpi becomes 60 at 300 dpi.
int CSpecialFilter::execRmvShadow(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagSPECIALFILTERINFO& special = specialInfo(side);
    const tagSHADOWAREAINFO* shadow = special.pRemoveShadowInfo;
    if (shadow == nullptr)
        return kIPDone;
    const int32_t to = m_info.OutputImageInfo.lYResolution, from = m_info.InputImageInfo.lYResolution;
    // A turned page has its shadow at the other edge.
    const bool turned = isTurned(special);
    // The last field is 1 for an unturned front and a turned back, and 0 for a turned front and an
    // unturned back, because turning and changing sides each swap the edge.
    tagRMVSHADOWINFO record{
        kRmvShadowInfoSize, scaled(shadow->lLength, to, from),
        scaled(turned ? shadow->lScannerBottomMargin : shadow->lScannerTopMargin, to, from),
        (!turned) != (side == kSideBack) ? 1u : 0u};
    return createAndRun(m_RmvShadow[side], kModeCollect, makeStage<CRmvShadow>, image, &record, state);
}

// Needs the corner record; asking for the correction without it is a kIPSequenceError rather than
// a silent skip.
int CSpecialFilter::execSkewCorrection(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagNORMALFILTERINFO& base = sideInfo(side);
    if (!base.bSkewCorrection)
        return kIPDone;
    const tagDETECT4POINTSINFO* corners = specialInfo(side).pDetect4PointsInfo;
    if (corners == nullptr)
        return kIPSequenceError;
    tagSKEWCORRECTIONINFO record{};
    // Corners and output size are filled in only at the page end, after earlier steps have had
    // their chance to rescale them. Until then the stage sees zeros.
    if (isPageEnd(state)) {
        record.LeftTop = corners->LeftTop;
        record.RightTop = corners->RightTop;
        record.LeftBottom = corners->LeftBottom;
        record.RightBottom = corners->RightBottom;
        record.vectorSlant = corners->vectorSlant;
        record.lOutWidth = pageInfo().OutputImageInfo.lWidth;
        record.lOutHeight = pageInfo().OutputImageInfo.lHeight;
        record.bAutoSize = base.bAutoSize;
        record.lRightAnchored = m_info.bFolio && side == kSideFront ? 1 : 0;
        record.pShading = m_Shading[side].stage();
    }
    // The size test comes first, so pSkewCorrectionInfo is read only from a record large enough to
    // hold it.
    if (base.ulSize >= kNormalFilterInfoSize76 && base.pSkewCorrectionInfo != nullptr &&
        base.pSkewCorrectionInfo->type == 1) {
        const tagGRCINFO* tone = normalInfo(side).pGRCInfo;
        // A brightness of 0 is treated like a missing tone record, and both give the neutral 128.
        const uint8_t brightness = tone && tone->ucBrightness ? tone->ucBrightness : kNeutralBrightness;
        record.bSkewByContents = 1;
        record.ucThreshold = BinarizeTableBuilder::getThresholdTable(brightness);
    }
    return createAndRun(m_SkewCorrection[side], kModeCollect, createSkewCorrection, image, &record, state);
}

// Stands back when skew correction is on, because that stage receives bAutoSize itself and the
// page would otherwise be cropped twice.
int CSpecialFilter::execAutoSize(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagNORMALFILTERINFO& base = sideInfo(side);
    if (!base.bAutoSize || base.bSkewCorrection)
        return kIPDone;
    const tagDETECT4POINTSINFO* corners = specialInfo(side).pDetect4PointsInfo;
    if (corners == nullptr)
        return kIPSequenceError;
    const Kdi::tagRECT& doc = corners->rectDoc;
    // Width and height are plain differences, so right and bottom lie just outside the document:
    // left 40 and right 1690 give 1650 pixels.
    tagAUTOSIZESTAGEINFO record{kAutoSizeStageInfoSize, doc.left, doc.top, doc.right - doc.left,
                                doc.bottom - doc.top};
    return createAndRun(m_AutoSize[side], kModeCollect, makeStage<CAutoSize>, image, &record, state);
}

// Serves the pages that neither auto-size nor skew correction has handled. A null image returns
// early, since the record is built from its size.
int CSpecialFilter::execCutOut(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagNORMALFILTERINFO& normal = normalInfo(side);
    const tagSPECIALFILTERINFO& special = specialInfo(side);
    if (normal.bAutoSize || normal.bSkewCorrection || image.isNull())
        return kIPDone;
    const Kdi::tagIMAGEINFO& in = infoOf(image);
    const Kdi::tagIMAGEINFO& out = m_info.OutputImageInfo;
    tagCUTOUTSTAGEINFO record{
        kCutOutStageInfoSize,   out.lXpos, out.lYpos, in.lWidth, in.lHeight, 0, 0, out.lWidth, out.lHeight,
        m_Shading[side].stage()};
    if (special.bCardScan) {
        // A card is cut at the document found and centred across the output.
        const tagDETECT4POINTSINFO* corners = special.pDetect4PointsInfo;
        if (corners == nullptr)
            return kIPSequenceError;
        const Kdi::tagRECT& doc = corners->rectDoc;
        record.lSrcXOffset = doc.left;
        record.lSrcYOffset = doc.top;
        record.lWidth = doc.right - doc.left;
        record.lHeight = doc.bottom - doc.top;
        // Centres the card in the image and then subtracts the output position. With an image 2480
        // wide, a card 1000 wide and lXpos 40 this is 740 - 40 = 700. A card wider than the image
        // gives a negative value.
        record.lDstXOffset = (in.lWidth - record.lWidth) / 2 - out.lXpos;
        record.lDstYOffset =
            scaled(corners->lTopMargin, in.lYResolution, m_info.InputImageInfo.lYResolution) - out.lYpos;
    }
    return createAndRun(m_CutOut[side], kModeCollect, makeStage<CCutOut>, image, &record, state);
}

int CSpecialFilter::execDetectResolution(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    if (!normalInfo(side).bDetectResolution)
        return kIPDone;
    // The stage reports through this local, whose address is in the record. If it is still 0 after
    // the run, no resolution was found and the page keeps its size.
    int32_t found = 0;
    tagDETECTRESSTAGEINFO record{kDetectResStageInfoSize, &found, 0, 0, 0, 0};
    const int r = createAndRun(m_DetectRes[side], kModeCollect, createDetectRes, image, &record, state);
    if (r != kIPDone || !isPageEnd(state) || found <= 0)
        return r;
    const Kdi::tagIMAGEINFO& in = infoOf(image);
    // The corners are scaled from the image's present resolution, and this happens before the
    // conversion, while the header still tells the old one. Both axes take the found value.
    rescaleCorners(side, found, in.lXResolution, found, in.lYResolution);
    tagRESOLUTIONCONVERTINFO convert{kResolutionConvertInfoSize,
                                     scaled(in.lWidth, found, in.lXResolution),
                                     scaled(in.lHeight, found, in.lYResolution),
                                     found,
                                     found,
                                     in.lWidth,
                                     in.lHeight,
                                     in.lXResolution,
                                     in.lYResolution};
    try {
        // A temporary stage converts the finished page in one call, apart from the controllers of
        // the regular resolution step, so their state is not disturbed. A page 1700 wide at 200
        // dpi with 300 found becomes 2550 wide.
        CResolutionConvertNormal stage;
        return stage.IPInterface(image, &convert);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

int CSpecialFilter::execSRGBConversion(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagSRGBCONVERSIONINFO* given = specialInfo(side).pSRGBConversionInfo;
    const tagNORMALFILTERINFO& front = m_info.FrontNormalFilterInfo;
    // The drop-out and erase records are read from the front for either side, so when both are set
    // the back is not converted either.
    if (given == nullptr || (front.pDropOutColorInfo != nullptr && front.pEraseBackPageInfo != nullptr))
        return kIPDone;
    // Works on a copy, because the matrix and Type may be replaced below and the caller's record
    // has to stay as given.
    tagSRGBCONVERSIONINFO record = *given;
    constexpr uint32_t kMatrixGiven = 2;
    // A matrix supplied by the caller wins, then photo mode, then the calibration mode flag. If
    // none applies, the record goes on with the caller's own Type.
    if (record.Type != kMatrixGiven) {
        if (normalInfo(side).bPhotoMode) {
            getSRGBMatrixFeederPhoto(record.Matrix, 0);
            record.Type = kMatrixGiven;
        } else if (m_adjust.modeFlag() != 0) {
            getSRGBMatrixFeeder(record.Matrix, 0);
            record.Type = kMatrixGiven;
        }
    }
    return createAndRun(m_SRGBConversion[side], kModePassThrough, makeStage<CSRGBConversion>, image, &record,
                        state);
}

int CSpecialFilter::execColorSaturate(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    if (!normalInfo(side).bColorSaturation)
        return kIPDone;
    return createAndRun(m_ColorSaturate[side], kModeCollect, makeStage<CColorSaturate>, image, nullptr,
                        state);
}

// For a page judged gray or colour, execDetectColorOrGray has already cleared the record pointer,
// so the step ends at the null test.
int CSpecialFilter::execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagGRAYTOBINARYINFO* binary = sideInfo(side).pGrayToBinaryInfo;
    if (binary == nullptr)
        return kIPDone;
    // A page whose resolution is detected is binarised at the resolution found.
    if (sideInfo(side).bDetectResolution && binary->Method == 0)
        binary->Method = kMethodDetectedResolution;
    return CNormalFilter::execGrayToBinary(image, side, state);
}

int CSpecialFilter::execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagROTATE90XINFO* rotation = normalInfo(side).pRotate90xInfo;
    if (rotation == nullptr || !specialInfo(side).bCardScan)
        return CNormalFilter::execRotate90x(image, side, state);
    // Cards come through turned the other way; the caller's angle is kept.
    const int32_t degree = rotation->lDegree;
    // The angle is mirrored and brought into 0..359: 90 becomes 270, 0 stays 0 and -90 becomes 90.
    // The added 360 is needed because % keeps the sign in C++, so 450 would otherwise give -90.
    rotation->lDegree = ((360 - degree) % 360 + 360) % 360;
    const int r = CNormalFilter::execRotate90x(image, side, state);
    // Restored for error results too; otherwise the next call with this record would mirror the
    // angle back again.
    rotation->lDegree = degree;
    return r;
}

// Adds both sides' shading stages to the base class call, which takes them front first.
int CSpecialFilter::execPutImageOnSide(CImg& front, CImg& back, tagIMAGESTATE state) {
    return CNormalFilter::execPutImageOnSide(front, back, state, m_Shading[kSideFront].stage(),
                                             m_Shading[kSideBack].stage());
}

int CSpecialFilter::execDetectColorOrGray(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagNORMALFILTERINFO& base = sideInfo(side);
    tagDETECTCOLORORGRAYINFO* info = base.pDetectColorOrGrayInfo;
    if (info == nullptr)
        return kIPDone;
    // The verdict may be black and white, which needs binarisation settings, so a missing record
    // is refused before any work is done.
    if (base.pGrayToBinaryInfo == nullptr)
        return kIPBadParameter;
    const int n = std::clamp(info->lGrayThresholdLevel, 0, 7);
    int32_t verdict = 0;
    // The two gray limits are kept within 0..255 before narrowing to a byte. Level 3, for example,
    // gives 144 - 28 = 116 and 144 + 30 = 174.
    tagDETECTCOLORORGRAYSTAGEINFO record{
        kDetectColorOrGrayStageInfoSize,
        info,
        nullptr,
        kGrayBinarizeThreshold,
        grayWhiteThreshold(),
        uint8_t(std::max(0, kGrayBinarizeThreshold - LOWER_GRAY_THRESHOLD_FROM_SLICE_CONST[n])),
        uint8_t(std::min(255, kGrayBinarizeThreshold + HIGHER_GRAY_THRESHOLD_FROM_SLICE_CONST[n])),
        &verdict,
        {0, 0, 0}};
    int r;
    try {
        const std::shared_ptr<void> builder = createColorOrGrayThresholdBuilder(
            info->lSensitivityOfAutoColor, m_adjust.modeFlag() != 0, info->ulGrayAmount);
        // The record holds a bare pointer, so builder must stay in scope until the run returns.
        record.pThresholdBuilder = builder.get();
        r = createAndRun(m_DetectColorOrGray[side], kModeCollect, createDetectColorOrGray, image, &record,
                         state);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
    // The verdict is used only at the end of the page; until then the settings for the side stay
    // unchanged.
    if (r != kIPDone || !isPageEnd(state))
        return r;
    Kdi::tagIMAGEINFO& out = pageInfo().OutputImageInfo;
    constexpr int32_t kGray = 1, kBlackAndWhite = 2;
    if (verdict == kBlackAndWhite) {
        out.lSpp = 1;
        out.lBps = 1;
        // Whole-page binarisation works on the untoned, unsharpened page.
        if (normalInfo(side).pGrayToBinaryInfo->Method == kMethodWholePage) {
            base.pEmphasisEdgeInfo = nullptr;
            // The tone record is dropped only if brightness and contrast are both nonzero; with
            // either at 0 it is kept.
            if (base.pGRCInfo != nullptr && base.pGRCInfo->ucBrightness != 0 &&
                base.pGRCInfo->ucContrast != 0)
                base.pGRCInfo = nullptr;
        }
        return kIPDone;
    }
    // Gray and colour pages lose their binarisation record and inversion, which makes
    // execGrayToBinary skip this side.
    base.pGrayToBinaryInfo = nullptr;
    base.bInverse = 0;
    // Any verdict other than gray ends up as three samples here, including the initial 0 when the
    // stage wrote nothing.
    out.lSpp = verdict == kGray ? 1 : 3;
    out.lBps = 8;
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
