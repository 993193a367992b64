/*
 * Takes a simplex or duplex record into m_info, runs a page through the stages in a fixed order
 * and drives the light calibration. setInfo comes first, because QXTamrinFilter chooses its path
 * by the size word kept there. A step answers kIPDone to go on, and any other answer ends the run
 * and is passed up. In a duplex run the front stays in the caller's image and the back in m_back,
 * until a folio joins them into the first. Calibration reuses the collecting stages, with m_info
 * describing the raw strip instead of a page.
 */
#include "pipeline/SpecialFilter.h"

#include "frame/RastoLog.h"
#include "pipeline/QXTamrinLogger.h"

#include <algorithm>
#include <initializer_list>

namespace Kdi::Rasto::QXT72 {
namespace {

using Kdi::KdiLogger;

bool validResolutions(const Kdi::tagIMAGEINFO& info) {
    return info.lXResolution > 0 && info.lYResolution > 0;
}

} // namespace

int CSpecialFilter::setInfo(CImg& image, void* info) {
    if (info == nullptr) {
        KdiLogger::writeLog("CSpecialFilter::setInfo return RTN_PAR. (lpInfo == 0)");
        return kIPBadParameter;
    }
    if (const int r = takeSettings(image, info); r != kIPDone)
        return r;
    // The base class gets a record of its own with the normal settings of both sides. The
    // qualified call below is needed, since a plain setInfo would call this method again.
    tagNORMALFILTERPAGEINFO page{};
    page.ulSize = kNormalFilterPageInfoSize;
    page.InputImageInfo = m_info.InputImageInfo;
    page.OutputImageInfo = m_info.OutputImageInfo;
    page.FrontNormalFilterInfo = m_info.FrontNormalFilterInfo;
    page.BackNormalFilterInfo = m_info.BackNormalFilterInfo;
    page.bFolio = m_info.bFolio;
    if (const int r = CNormalFilter::setInfo(image, &page); r != kIPDone)
        return r;
    return checkParamError(kSideFront);
}

int CSpecialFilter::takeSettings(CImg& image, void* info) {
    m_info = tagFILTERDUPLEXINFO{};
    // Both records begin with their size word, which is the only thing read until the kind of
    // record is known.
    const uint32_t size = *static_cast<const uint32_t*>(info);
    if (size == kFilterSimplexInfoSize) {
        const auto& in = *static_cast<const tagFILTERSIMPLEXINFO*>(info);
        QXTamrinLogger::writeFILTERSIMPLEXINFO(in);
        QXTamrinLogger::writeIMAGEINFO(image);
        m_info.InputImageInfo = in.InputImageInfo;
        m_info.OutputImageInfo = in.OutputImageInfo;
        // A simplex record has one set of settings. It goes to both sides, so code that looks
        // settings up by side finds the same values for either.
        copyNormalFilterInfo(in.NormalFilterInfo, m_info.FrontNormalFilterInfo);
        copyNormalFilterInfo(in.NormalFilterInfo, m_info.BackNormalFilterInfo);
        m_info.FrontSpecialFilterInfo = in.SpecialFilterInfo;
        m_info.BackSpecialFilterInfo = in.SpecialFilterInfo;
    } else if (size == kFilterDuplexInfoSize) {
        const auto& in = *static_cast<const tagFILTERDUPLEXINFO*>(info);
        QXTamrinLogger::writeFILTERDUPLEXINFO(in);
        QXTamrinLogger::writeIMAGEINFO(image);
        m_info = in;
        // The assignment above has already copied these parts; they are written again so that
        // normal settings go through copyNormalFilterInfo for both kinds of record.
        copyNormalFilterInfo(in.FrontNormalFilterInfo, m_info.FrontNormalFilterInfo);
        copyNormalFilterInfo(in.BackNormalFilterInfo, m_info.BackNormalFilterInfo);
    } else {
        KdiLogger::writeLog("CSpecialFilter::setInfo return RTN_PAR. (%d is not match info sizes.)",
                            int(size));
        return kIPBadParameter;
    }
    // m_info has the duplex layout even for a simplex record, so the caller's size is what still
    // tells the two apart later.
    m_info.ulSize = size;
    // Every length of the page is scaled by these; none may be zero.
    if (!validResolutions(m_info.InputImageInfo) || !validResolutions(m_info.OutputImageInfo)) {
        KdiLogger::writeLog("CSpecialFilter::setInfo return RTN_PAR. (resolution is not set.)");
        // A refused record must not leave its settings behind for a later call.
        m_info = tagFILTERDUPLEXINFO{};
        return kIPBadParameter;
    }
    return kIPDone;
}

// Refuses a function that is switched on without the record it works from. A missing record is no
// error while its function is off.
int CSpecialFilter::checkParamError(tagSIDE side) {
    const tagNORMALFILTERINFO& normal = normalInfo(side);
    const tagSPECIALFILTERINFO& special = specialInfo(side);
    // Crop and deskew work from the corners the detection finds.
    if ((normal.bAutoSize || normal.bSkewCorrection) && special.pDetect4PointsInfo == nullptr)
        return kIPBadParameter;
    if (special.bCardScan &&
        (special.pDetect4PointsInfo == nullptr || special.pFeedingDirectionInfo == nullptr))
        return kIPBadParameter;
    return kIPDone;
}

void CSpecialFilter::clear() {
    for (CIPController<CCollectArrayForJpeg>& c : m_CollectArrayForSimplex)
        c.clear();
    m_ExtendBitData12To16.clear();
    m_CollectArrayForDuplex.clear();
    m_Detect4PointsDuplex.clear();
    // Each pair holds the controllers of the front and the back. A stage added to the pipeline has
    // to be cleared here as well, or it keeps its state.
    for (ControllerPair* pair :
         {&m_CutOffset, &m_Detect4Points, &m_CorrectUnusualScanningDirection, &m_MakePage, &m_ColorGapCorrect,
          &m_CutOut, &m_RmvShadow, &m_SRGBConversion, &m_ColorSaturate, &m_DetectRes, &m_FixPage})
        for (Controller& c : *pair)
            c.clear();
    CNormalFilter::clear();
}

int32_t CSpecialFilter::offsetLines(int32_t dpi) const {
    // 25400 micrometres make an inch. At 600 dpi an offset of -8500 gives -5100000 / 25400 = -200,
    // the fraction being dropped toward zero. The product is formed in 64 bits so that a large
    // offset cannot overflow.
    return static_cast<int32_t>(int64_t(m_offset) * dpi / 25400);
}

// --- stage order ---------------------------------------------------------------

namespace {

using Step = int (CSpecialFilter::*)(CImg&, tagSIDE, CNormalFilter::tagIMAGESTATE);

int runSteps(CSpecialFilter& pipeline, std::initializer_list<Step> steps, CImg& image, tagSIDE side,
             CNormalFilter::tagIMAGESTATE state) {
    // A failing step leaves the work of the earlier ones in the image; undoing it is up to the
    // caller.
    for (Step step : steps)
        if (const int r = (pipeline.*step)(image, side, state); r != kIPDone)
            return r;
    return kIPDone;
}

} // namespace

int CSpecialFilter::QXTamrinFilter(CImg& image, tagIMAGESTATE state) {
    // The front record decides for both sides, since collecting handles the raw data before the
    // sides go separate ways. Without a record the data is collected and the run goes on; one mode
    // skips collecting, and another ends the run right after it.
    const tagCOLLECTMODEINFO* collectMode = m_info.FrontSpecialFilterInfo.pCollectArrayInfo;
    const bool collect = collectMode == nullptr || collectMode->ulMode != kCollectAlreadyArranged;
    const bool stop = collectMode != nullptr && collectMode->ulMode == kCollectArrangeAndStop;
    if (m_info.ulSize == kFilterSimplexInfoSize) {
        if (collect) {
            if (const int r = execCollectArrayForSimplex(image, kSideFront, state); r != kIPDone)
                return r;
            if (const int r = execExtendBitData12To16(image, state); r != kIPDone)
                return r;
            if (stop)
                return kIPDone;
        }
        // The corners are detected first because deskew and crop, inside execSpecialFilter, depend
        // on them.
        return runSteps(*this,
                        {&CSpecialFilter::execDetect4Points, &CSpecialFilter::execShading,
                         &CSpecialFilter::execCorrectUnusualScanningDirection,
                         &CSpecialFilter::execSpecialFilter, &CSpecialFilter::execNormalFilter,
                         &CSpecialFilter::execFixPage},
                        image, kSideFront, state);
    }
    if (m_info.ulSize != kFilterDuplexInfoSize)
        return kIPDone;
    // An alias, not a copy: what the steps do to the back side stays in the pipeline after this
    // method returns.
    CImg& back = m_back;
    if (collect) {
        if (const int r = execCollectArrayForDuplex(image, back, state); r != kIPDone)
            return r;
        if (stop)
            return kIPDone;
    }
    // Detection sees both sides together, before execCutOffset is run on either of them.
    if (const int r = execDetect4PointsDuplex(image, back, state); r != kIPDone)
        return r;
    if (const int r = execCutOffset(image, kSideFront, state); r != kIPDone)
        return r;
    if (const int r = execCutOffset(back, kSideBack, state); r != kIPDone)
        return r;
    // The named list keeps its array alive to the end of the function, so the same steps can serve
    // the front and then the back.
    const std::initializer_list<Step> sideSteps = {&CSpecialFilter::execShading,
                                                   &CSpecialFilter::execCorrectUnusualScanningDirection,
                                                   &CSpecialFilter::execSpecialFilter};
    if (const int r = runSteps(*this, sideSteps, image, kSideFront, state); r != kIPDone)
        return r;
    if (const int r = runSteps(*this, sideSteps, back, kSideBack, state); r != kIPDone)
        return r;
    // After joining, only the one image goes on: it passes the folio chain and execFixPage once,
    // as the front side.
    if (m_info.bFolio) {
        if (const int r = execPutImageOnSide(image, back, state); r != kIPDone)
            return r;
        if (const int r = execNormalFolioFilter(image, state); r != kIPDone)
            return r;
        return execFixPage(image, kSideFront, state);
    }
    const std::initializer_list<Step> finish = {&CSpecialFilter::execNormalFilter,
                                                &CSpecialFilter::execFixPage};
    if (const int r = runSteps(*this, finish, image, kSideFront, state); r != kIPDone)
        return r;
    return runSteps(*this, finish, back, kSideBack, state);
}

int CSpecialFilter::execSpecialFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    // Deskew runs ahead of the automatic size, so cropping works on the straightened page.
    return runSteps(*this,
                    {&CSpecialFilter::execMakePage, &CSpecialFilter::execColorGapCorrect,
                     &CSpecialFilter::execResolutionConvertWithReduceMoire,
                     &CSpecialFilter::execResolutionConvertNormal, &CSpecialFilter::execRmvShadow,
                     &CSpecialFilter::execSkewCorrection, &CSpecialFilter::execAutoSize,
                     &CSpecialFilter::execCutOut},
                    image, side, state);
}

int CSpecialFilter::execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    // Drop-out and colour emphasis need colour samples and so precede the gray conversion. Tone
    // and edge steps need more than two levels and so precede execGrayToBinary. The colour matrix
    // comes before the tone curve here, the reverse of the folio order.
    return runSteps(
        *this,
        {&CSpecialFilter::execDetectColorOrGray, &CSpecialFilter::execDetectResolution,
         &CSpecialFilter::execEraseBackPage, &CSpecialFilter::execDropOutColor,
         &CSpecialFilter::execEmphasisColor, &CSpecialFilter::execColorToGray,
         &CSpecialFilter::execSRGBConversion, &CSpecialFilter::execGRC, &CSpecialFilter::execColorSaturate,
         &CSpecialFilter::execEmphasisEdge, &CSpecialFilter::execTextImageDirection,
         &CSpecialFilter::execRotate90x, &CSpecialFilter::execGrayToBinary, &CSpecialFilter::execEPubFilter,
         &CSpecialFilter::execBinIPFilter, &CSpecialFilter::execIsBlankPage, &CSpecialFilter::execInverse},
        image, side, state);
}

int CSpecialFilter::execNormalFolioFilter(CImg& image, tagIMAGESTATE state) {
    // The joined page is toned half by half with each side's settings, ahead
    // of the colour matrix.
    const int r = runSteps(*this,
                           {&CSpecialFilter::execDetectColorOrGray, &CSpecialFilter::execDetectResolution,
                            &CSpecialFilter::execEraseBackPage, &CSpecialFilter::execDropOutColor,
                            &CSpecialFilter::execEmphasisColor, &CSpecialFilter::execColorToGray},
                           image, kSideFront, state);
    if (r != kIPDone)
        return r;
    // This step takes no side and so does not fit Step, which is why the chain is split into two
    // lists. The other steps treat the joined page as the front side.
    if (const int g = execGRCFolio(image, state); g != kIPDone)
        return g;
    return runSteps(*this,
                    {&CSpecialFilter::execSRGBConversion, &CSpecialFilter::execColorSaturate,
                     &CSpecialFilter::execEmphasisEdge, &CSpecialFilter::execTextImageDirection,
                     &CSpecialFilter::execRotate90x, &CSpecialFilter::execGrayToBinary,
                     &CSpecialFilter::execEPubFilter, &CSpecialFilter::execBinIPFilter,
                     &CSpecialFilter::execIsBlankPage, &CSpecialFilter::execInverse},
                    image, kSideFront, state);
}

// Both sides hold the same settings after setInfo, so front picks the side the steps run as, not
// other values. The parameter check still applies: automatic size without a corner record is
// refused, although this chain does not crop.
int CSpecialFilter::NormalFilterSimplex(CImg& image, tagFILTERSIMPLEXINFO* info, bool front) {
    if (const int r = setInfo(image, info); r != kIPDone)
        return r;
    return execNormalFilter(image, front ? kSideFront : kSideBack, kWholePage);
}

int CSpecialFilter::NormalFilterFolio(CImg& image, tagFILTERDUPLEXINFO* info) {
    if (const int r = setInfo(image, info); r != kIPDone)
        return r;
    return execNormalFolioFilter(image, kWholePage);
}

// --- calibration -------------------------------------------------------------

namespace {

bool isAdjustInfo(const tagADJUSTINFO* info) {
    return info != nullptr && info->ulSize == kAdjustInfoSize;
}

} // namespace

int CSpecialFilter::AdjustLightFirst(tagADJUSTINFO* info, int32_t mode) {
    if (!isAdjustInfo(info))
        return kIPBadParameter;
    QXTamrinLogger::writeADJUSTINFO(*info);
    m_adjust.AdjustLightFirst(*info, mode);
    return kIPDone;
}

int CSpecialFilter::AdjustLightNext(CImg& in, tagADJUSTINFO* info) {
    CImg front, back;
    if (const int r = AdjustLightLast(front, back, in, info); r != kIPDone)
        return r;
    // The record can be dereferenced here because AdjustLightLast has already refused a null one.
    // In a one-sided run back is still empty.
    return m_adjust.AdjustLightNext(front, back, *info);
}

int CSpecialFilter::AdjustLightLast(CImg& outFront, CImg& outBack, CImg& in, tagADJUSTINFO* info) {
    if (!isAdjustInfo(info))
        return kIPBadParameter;
    QXTamrinLogger::writeADJUSTINFO(*info);
    // The collecting stages take their geometry from m_info, so the strip's description replaces
    // the page's, and the next page needs setInfo again. The pointer is cleared because the pixels
    // are about to be moved or replaced.
    m_info.InputImageInfo = *static_cast<Kdi::tagIMAGEINFO*>(in);
    m_info.InputImageInfo.pImg = nullptr;
    if (!info->bDuplex) {
        if (const int r = execCollectArrayForSimplex(in, kSideFront, kWholePage); r != kIPDone)
            return r;
        if (const int r = execExtendBitData12To16(in, kWholePage); r != kIPDone)
            return r;
        // Averaging comes last: it needs the samples in their final places and accepts only 8 or
        // 16 bits, so 12-bit data must be widened first.
        if (const int r = execMackOneLineImage(in); r != kIPDone)
            return r;
        outFront.attachImg(in);
        return kIPDone;
    }
    // The raw lines hold both sides side by side.
    m_info.InputImageInfo.lWidth /= 2;
    // Only the description in m_info is halved, to that of one side: a raw line of width 10000 and
    // 20000 bytes becomes 5000 and 10000. The image still describes the full line.
    m_info.InputImageInfo.lSync /= 2;
    if (const int r = execCollectArrayForDuplex(in, outBack, kWholePage); r != kIPDone)
        return r;
    // Pointers are listed because a list of images would hold copies, and the work would be lost.
    for (CImg* side : {&in, &outBack}) {
        if (const int r = execExtendBitData12To16(*side, kWholePage); r != kIPDone)
            return r;
        if (const int r = execMackOneLineImage(*side); r != kIPDone)
            return r;
    }
    outFront.attachImg(in);
    return kIPDone;
}

int CSpecialFilter::makeShadingData(CImg& white, CImg& second, tagADJUSTINFO* info, tagSIDE side,
                                    const uint8_t* curve, uint32_t length) {
    if (!isAdjustInfo(info) || (side != kSideFront && side != kSideBack))
        return kIPBadParameter;
    // AdjustLightCurve takes white by non-const reference and may change it, while the platen
    // colour has to come from the reference as it was handed in.
    const CImg reference = white;
    if (!white.isNull() && reference.isNull())
        return kIPOutOfMemory;
    // A failed curve is only logged, and the platen colour is still made. A length of 0 skips the
    // curve.
    if (length != 0 && m_adjust.AdjustLightCurve(white, second, *info, side, curve, length) != kIPDone)
        KdiLogger::writeLog("AdjustLightCurve data is not loaded.");
    try {
        return m_Shading[side].ensureStage(kModePassThrough)->makeShadingData(reference);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

int CSpecialFilter::execMackOneLineImage(CImg& image) {
    const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (image.isNull() || in.lHeight <= 0 || (in.lBps != 8 && in.lBps != 16))
        return kIPBadParameter;
    // The width is cut to the expected one, but the line keeps the input's lSync, so sample i lies
    // at the same offset in the new line and in each input line.
    const int32_t width = std::min(m_info.InputImageInfo.lWidth, in.lWidth);
    CImg line;
    if (!line.createImg(in.lXpos, in.lYpos, width, 1, in.lSync, in.lBps, in.lSpp, in.ulRGBOrder,
                        in.lXResolution, in.lYResolution))
        return kIPBadParameter;
    if (line.isNull())
        return kIPOutOfMemory;
    // One line is lSync bytes per plane.
    const size_t lineBytes = static_cast<Kdi::tagIMAGEINFO*>(line)->tImageSize;
    uint8_t* out = static_cast<Kdi::tagIMAGEINFO*>(line)->pImg;
    const uint64_t lines = uint64_t(in.lHeight);
    if (in.lBps == 16) {
        const auto* src = reinterpret_cast<const uint16_t*>(in.pImg);
        auto* dst = reinterpret_cast<uint16_t*>(out);
        // The stride comes from the total size, not from lSync, so it spans all planes of a line:
        // 10 lines of three 1000-byte planes are 30000 bytes, which gives 3000 bytes or 1500
        // samples.
        const size_t count = lineBytes / 2, stride = size_t(in.tImageSize) / 2 / lines;
        for (size_t i = 0; i < count; ++i) {
            uint64_t sum = 0;
            for (uint64_t y = 0; y < lines; ++y)
                sum += src[y * stride + i];
            // The mean is truncated: 1000, 1001 and 1003 give 3004 / 3 = 1001.
            dst[i] = uint16_t(sum / lines);
        }
    } else {
        const size_t stride = size_t(in.tImageSize) / lines;
        for (size_t i = 0; i < lineBytes; ++i) {
            uint64_t sum = 0;
            for (uint64_t y = 0; y < lines; ++y)
                sum += in.pImg[y * stride + i];
            out[i] = uint8_t(sum / lines);
        }
    }
    // Must stay last, since in refers to this image's own description and pixels, which are
    // replaced here.
    image.attachImg(line);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
