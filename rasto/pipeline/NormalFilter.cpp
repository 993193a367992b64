/*
 * Runs page filters on the front and back of a sheet, on a whole page or band by band, with stage
 * objects made on first use. setInfo stores the settings and must come before the exec steps,
 * which look up their side's record and either skip or hand it to the matching core method. The
 * core methods pick the controller, the mode and the stage factory; the one-shot operations enter
 * there too, on the front side's controllers. The two sides also keep gray ink, gathered just
 * before binarisation and read by the blank-page test.
 */
#include "pipeline/NormalFilter.h"

#include "analysis/IsBlankPage.h"
#include "analysis/KdiIp/AnalysisPage.h"

#include "filters/BinIPFilter.h"
#include "filters/ColorToGray.h"
#include "filters/DropOutColor.h"
#include "filters/EPubFilter.h"
#include "filters/EmphasisColor.h"
#include "filters/EraseBackPage.h"
#include "filters/Inverse.h"
#include "filters/RastoQXTamrin/EmphasisEdgeParameters.h"
#include "filters/RastoQXTamrin/GrayToBinary.h"
#include "filters/StagePixels.h"
#include "frame/RastoLog.h"
#include "pipeline/StageFactory.h"

#include <cstring>

namespace Kdi::Rasto {
namespace {

// Record lengths accepted from callers. The length alone decides whether a record is read as one
// side or two, so the two lists must not share a value.
constexpr uint32_t kSingleSideSizes[] = {164, 172, 176, 184, 188};
constexpr uint32_t kTwoSideSizes[] = {224, 240, 248, 264, 272};

template <size_t N> bool oneOf(uint32_t size, const uint32_t (&sizes)[N]) {
    for (uint32_t s : sizes)
        if (s == size)
            return true;
    return false;
}

// Method of the gray-to-binary record that binarises the whole page at once.
constexpr uint32_t kMethodWholePage = 8;
// Matters here for the tone step alone: execGRC tells the tone stage whether black and white will
// come from this method or another.
constexpr uint32_t kMethodErrorDiffusion = 1;

// Levels the blank-page test binarises at.
constexpr uint8_t kBlankPageLevel = 128;

} // namespace

// The zeroed settings hold null record pointers and cleared flags, so the filter steps driven by
// them do nothing until setInfo has stored a page's settings.
CNormalFilter::CNormalFilter() : m_info{} {
    Kdi::KdiLogger::createLogger("/tmp/Rasto.log");
}

CNormalFilter::~CNormalFilter() = default;

// Stores a normalised copy: whichever accepted length came in, ulSize becomes one of two fixed
// values. The combination check runs last, on the stored copy, because cehckInfoSEQError reads
// m_info and not the caller's record.
int CNormalFilter::setInfo(CImg&, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    const auto& in = *static_cast<const tagNORMALFILTERPAGEINFO*>(info);
    // Clearing first means a rejected record leaves no settings of the page before. It also means
    // info must not point at m_info itself, which would be wiped before it is read.
    m_info = tagNORMALFILTERPAGEINFO{};
    if (oneOf(in.ulSize, kSingleSideSizes)) {
        // The nested record has its own length, checked before copyNormalFilterInfo is called on
        // it.
        if (!isNormalFilterInfoSize(in.FrontNormalFilterInfo.ulSize))
            return kIPBadParameter;
        // The back side's settings and the folio flag are not set on this path, so they stay zero:
        // back-side steps find no records and execPutImageOnSide does nothing.
        m_info.ulSize = kNormalFilterPageInfoSingleSize;
        m_info.InputImageInfo = in.InputImageInfo;
        m_info.OutputImageInfo = in.OutputImageInfo;
        copyNormalFilterInfo(in.FrontNormalFilterInfo, m_info.FrontNormalFilterInfo);
        return cehckInfoSEQError(kSideFront);
    }
    if (oneOf(in.ulSize, kTwoSideSizes)) {
        // Both nested lengths are checked before anything is copied, so a bad back record does not
        // leave a half-filled front one behind.
        if (!isNormalFilterInfoSize(in.FrontNormalFilterInfo.ulSize) ||
            !isNormalFilterInfoSize(in.BackNormalFilterInfo.ulSize))
            return kIPBadParameter;
        m_info.ulSize = kNormalFilterPageInfoSize;
        m_info.InputImageInfo = in.InputImageInfo;
        m_info.OutputImageInfo = in.OutputImageInfo;
        copyNormalFilterInfo(in.FrontNormalFilterInfo, m_info.FrontNormalFilterInfo);
        copyNormalFilterInfo(in.BackNormalFilterInfo, m_info.BackNormalFilterInfo);
        m_info.bFolio = in.bFolio;
        // The front's result wins; the back is checked only when the front passes.
        const int r = cehckInfoSEQError(kSideFront);
        return r != kIPDone ? r : cehckInfoSEQError(kSideBack);
    }
    return kIPBadParameter;
}

// Drops stages and gathered ink but keeps the page settings and the orientation-data path, so the
// next page can run without another setInfo or setOcrPath.
void CNormalFilter::clear() {
    for (ControllerPair* pair :
         {&m_DetectColorOrGray, &m_ResolutionConvertNormal, &m_ResolutionConvertWithReduceMoire, &m_AutoSize,
          &m_SkewCorrection, &m_DropOutColor, &m_EmphasisColor, &m_EraseBackPage, &m_ColorToGray,
          &m_EmphasisEdge, &m_GrayToBinary, &m_EPubFilter, &m_BinIPFilter, &m_Inverse, &m_TextImageDirection,
          &m_Rotate90x, &m_IsBlankPage})
        for (Controller& c : *pair)
            c.clear();
    // These controllers have their own type, CIPController<CGRC>, and so cannot join the list of
    // pairs above.
    for (Controller& c : m_GRC)
        c.clear();
    for (Analysis::InkCells& cells : m_grayInk)
        cells.clear();
    m_PutImageOnSide.clear();
}

// Only whole-page binarisation restricts the other settings; with any other method, or no
// binarisation record, every combination passes.
int CNormalFilter::cehckInfoSEQError(tagSIDE side) {
    const tagNORMALFILTERINFO& s = sideInfo(side);
    if (s.pGrayToBinaryInfo == nullptr || s.pGrayToBinaryInfo->Method != kMethodWholePage)
        return kIPDone;
    // Tested before colour detection, which therefore excuses a tone record but not show-through
    // removal.
    if (s.pEraseBackPageInfo != nullptr)
        return kIPSequenceError;
    if (s.pDetectColorOrGrayInfo != nullptr)
        return kIPDone;
    // Both values must be non-zero to clash: brightness 10 with contrast 0 passes, brightness 10
    // with contrast 5 does not.
    if (s.pGRCInfo != nullptr && s.pGRCInfo->ucBrightness != 0 && s.pGRCInfo->ucContrast != 0)
        return kIPSequenceError;
    return kIPDone;
}

int CNormalFilter::setOcrPath(const char* path) {
    if (path == nullptr)
        return -1;
    // strnlen stops at the size of the buffer, so a path with no terminator in its first 1024
    // bytes gives 1024 and is refused. The longest accepted path has 1023 characters, and the copy
    // of length + 1 bytes then fills the buffer exactly, terminator included.
    const size_t length = strnlen(path, kOcrPathSize);
    if (length >= kOcrPathSize)
        return -1;
    std::memcpy(m_ocrPath.data(), path, length + 1);
    return 0;
}

int CNormalFilter::execIP(Controller& controller, CImg& image, void* info, tagIMAGESTATE state) {
    return Kdi::Rasto::runStage(controller, image, info, state);
}

// --- one-shot operations -------------------------------------------------

int CNormalFilter::DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info) {
    // One-shot calls share the front side's stage object with the chain, so they should not be
    // mixed into a front page that is still arriving in bands.
    return coreDropOutColor(image, kSideFront, kWholePage, info);
}

int CNormalFilter::EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info) {
    return coreEmphasisColor(image, kSideFront, kWholePage, info);
}

int CNormalFilter::EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info) {
    return coreEraseBackPage(image, kSideFront, kWholePage, info);
}

int CNormalFilter::ColorToGray(CImg& image) {
    return coreColorToGray(image, kSideFront, kWholePage);
}

int CNormalFilter::GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool errorDiffusion, bool photo) {
    // The two flags change places here: this method takes errorDiffusion before photo, coreGRC the
    // reverse. Both are bool, so the compiler would not notice a swap.
    return coreGRC(image, kSideFront, kWholePage, info, mode, photo, errorDiffusion);
}

int CNormalFilter::EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info) {
    // Checked here because coreEmphasisEdge reads the level from the record before any stage sees
    // it. The other one-shot operations with this check have core methods that use the record
    // directly too.
    if (info == nullptr)
        return kIPBadParameter;
    return coreEmphasisEdge(image, kSideFront, kWholePage, info);
}

int CNormalFilter::GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info) {
    if (info == nullptr)
        return kIPBadParameter;
    // Goes straight to the core method, so unlike execGrayToBinary it gathers no gray ink for a
    // later blank-page test.
    return coreGrayToBinary(image, kSideFront, kWholePage, info);
}

int CNormalFilter::EPubFilter(CImg& image, tagEPUBFILTERINFO* info) {
    return coreEPubFilter(image, kSideFront, kWholePage, info);
}

int CNormalFilter::BinIPFilter(CImg& image, tagBINIPFILTERINFO* info) {
    return coreBinIPFilter(image, kSideFront, kWholePage, info);
}

int CNormalFilter::Inverse(CImg& image) {
    return coreInverse(image, kSideFront, kWholePage);
}

int CNormalFilter::PutImageOnSide(CImg& out, CImg& front, CImg& back) {
    // The front image is the target and the back its neighbour; the fourth value is 1 because the
    // target is the front, as in execPutImageOnSide. No shading is passed.
    tagPUTIMAGEONSIDEINFO request{kPutImageOnSideInfoSize, 1, &back, 1, nullptr, nullptr};
    const int r = corePutImageOnSide(front, kWholePage, &request);
    // The stage works on front, so out takes over that image afterwards and is left alone when the
    // stage fails.
    if (r == kIPDone)
        out.attachImg(front);
    return r;
}

int CNormalFilter::TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info) {
    if (info == nullptr)
        return kIPBadParameter;
    return coreTextImageDirection(image, kSideFront, kWholePage, info);
}

int CNormalFilter::Rotate90x(CImg& image, tagROTATE90XINFO* info) {
    return coreRotate90x(image, kSideFront, kWholePage, info);
}

int CNormalFilter::IsBlankPage(CImg& image, tagBLANKPAGEINFO* info) {
    if (info == nullptr)
        return kIPBadParameter;
    return coreIsBlankPage(image, kSideFront, kWholePage, info);
}

// --- the chain --------------------------------------------------------------

int CNormalFilter::execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    using Step = int (CNormalFilter::*)(CImg&, tagSIDE, tagIMAGESTATE);
    // Show-through removal, dropout and emphasis stand before the gray conversion, so they still
    // see the colour channels. The orientation step stands before the rotation, which reads the
    // angle it found. The EPub, BinIP, folio tone and side-by-side steps are not in this table and
    // run only when called on their own.
    static constexpr Step kSteps[] = {
        &CNormalFilter::execDetectColorOrGray,
        &CNormalFilter::execResolutionConvertNormal,
        &CNormalFilter::execResolutionConvertWithReduceMoire,
        &CNormalFilter::execEraseBackPage,
        &CNormalFilter::execDropOutColor,
        &CNormalFilter::execEmphasisColor,
        &CNormalFilter::execColorToGray,
        &CNormalFilter::execGRC,
        &CNormalFilter::execEmphasisEdge,
        &CNormalFilter::execSkewCorrection,
        &CNormalFilter::execAutoSize,
        &CNormalFilter::execTextImageDirection,
        &CNormalFilter::execRotate90x,
        &CNormalFilter::execIsBlankPage,
        &CNormalFilter::execGrayToBinary,
        &CNormalFilter::execInverse,
    };
    // Calls through these member pointers are virtual, so a derived pipeline's overrides run in
    // place of the base steps. A failing step ends the chain for this band, and the steps after it
    // do not see the band.
    for (Step step : kSteps)
        if (const int r = (this->*step)(image, side, state); r != kIPDone)
            return r;
    return kIPDone;
}

// Answers not supported whatever the settings say. As this is the first step of the base chain, a
// pipeline that uses execNormalFilter must override it, and likewise the four after it, or the
// chain stops there.
int CNormalFilter::execDetectColorOrGray(CImg&, tagSIDE, tagIMAGESTATE) {
    return kIPNotSupported;
}

int CNormalFilter::execResolutionConvertNormal(CImg&, tagSIDE, tagIMAGESTATE) {
    return kIPNotSupported;
}

int CNormalFilter::execResolutionConvertWithReduceMoire(CImg&, tagSIDE, tagIMAGESTATE) {
    return kIPNotSupported;
}

int CNormalFilter::execSkewCorrection(CImg&, tagSIDE, tagIMAGESTATE) {
    return kIPNotSupported;
}

int CNormalFilter::execAutoSize(CImg&, tagSIDE, tagIMAGESTATE) {
    return kIPNotSupported;
}

int CNormalFilter::execDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagDROPOUTCOLORINFO* info = sideInfo(side).pDropOutColorInfo;
    return info ? coreDropOutColor(image, side, state, info) : kIPDone;
}

int CNormalFilter::execEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagEMPHASISCOLORINFO* info = sideInfo(side).pEmphasisColorInfo;
    return info ? coreEmphasisColor(image, side, state, info) : kIPDone;
}

int CNormalFilter::execEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagERASEBACKPAGEINFO* info = sideInfo(side).pEraseBackPageInfo;
    return info ? coreEraseBackPage(image, side, state, info) : kIPDone;
}

int CNormalFilter::execColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const Kdi::tagIMAGEINFO* in = image;
    // Decided from the image as it is now, not from the stored input description, so a page that
    // an earlier step already made gray is passed over.
    if (in->lSpp != 3 || m_info.OutputImageInfo.lSpp != 1)
        return kIPDone;
    return coreColorToGray(image, side, state);
}

int CNormalFilter::execGRC(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagNORMALFILTERINFO& s = sideInfo(side);
    if (s.pGRCInfo == nullptr)
        return kIPDone;
    // The mode follows the wanted output, not the current image: 3 channels give colour, otherwise
    // 8 bits give gray, and anything else counts as black and white.
    const Kdi::tagIMAGEINFO& out = m_info.OutputImageInfo;
    const bool photo = s.bPhotoMode != 0;
    if (out.lSpp == 3)
        return coreGRC(image, side, state, s.pGRCInfo, kColorModeColor, photo, false);
    if (out.lBps == 8)
        return coreGRC(image, side, state, s.pGRCInfo, kColorModeGray, photo, false);
    // Black-and-white output: the tone curve depends on how it is binarised.
    if (s.pGrayToBinaryInfo == nullptr)
        return kIPBadParameter;
    // Photo mode is not passed on for black-and-white output; the choice here is between error
    // diffusion (method 1) and the other methods.
    return coreGRC(image, side, state, s.pGRCInfo, kColorModeBinary, false,
                   s.pGrayToBinaryInfo->Method == kMethodErrorDiffusion);
}

int CNormalFilter::execGRCFolio(CImg& image, tagIMAGESTATE state) {
    if (image.isNull())
        return kIPDone;
    // A reference to the image's own header: narrowing it makes the tone step see half the page
    // without copying samples. For a page 2000 wide, half is 1000.
    Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    const int32_t x = info.lXpos, width = info.lWidth, half = width / 2;
    int r = kIPDone;
    const int32_t starts[2] = {x, half};
    const tagSIDE sides[2] = {kSideFront, kSideBack};
    // Stops after a failed front half, so the right half is then left uncorrected.
    for (int i = 0; i < 2 && r == kIPDone; ++i) {
        info.lXpos = starts[i];
        info.lWidth = half;
        r = execGRC(image, sides[i], state);
        // Put back after each half, even a failed one; otherwise the caller would be left with an
        // image that claims half its width.
        info.lXpos = x;
        info.lWidth = width;
    }
    return r;
}

int CNormalFilter::execEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagEMPHASISEDGEINFO* info = sideInfo(side).pEmphasisEdgeInfo;
    return info ? coreEmphasisEdge(image, side, state, info) : kIPDone;
}

int CNormalFilter::execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagGRAYTOBINARYINFO* info = sideInfo(side).pGrayToBinaryInfo;
    if (info == nullptr)
        return kIPDone;
    // Must come before the binarisation, which replaces the gray levels that the blank-page test
    // wants to know about.
    gatherGrayInk(image, side, state);
    return coreGrayToBinary(image, side, state, info);
}

// Called once per band. The cells are emptied at the start of a page, opened at the first band
// that has pixels, fed band by band and closed at the page end.
void CNormalFilter::gatherGrayInk(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    Analysis::InkCells& cells = m_grayInk[side];
    const bool first = state == kWholePage || state == kFirstBand;
    if (first)
        cells.clear();
    const tagBLANKPAGEINFO* blank = sideInfo(side).pBlankPageInfo;
    // A zero lBlankSkipSlice or a missing record means no ink is gathered; the cells were already
    // emptied at the page start.
    if (blank == nullptr || blank->lBlankSkipSlice == 0)
        return;
    if (!image.isNull()) {
        const tagKDIIMAGEINFO band = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(image));
        const Analysis::PageKind kind = Analysis::pageKind(band);
        // Ink is taken from 8-bit gray or 24-bit colour only; for other kinds what was gathered is
        // dropped rather than kept as part of a page.
        if (kind != Analysis::PageKind::Gray8 && kind != Analysis::PageKind::Rgb24) {
            cells.clear();
            return;
        }
        // A stage before may hold the page back until its last band.
        if (!cells.gathering())
            cells.start(band.lWidth, 0, band.lWidth, 0, band.lXResolution, band.lYResolution);
        cells.add(band, 0, band.lHeight);
    }
    // Outside the test for pixels, so an empty last band still closes the page.
    if (isPageEnd(state))
        cells.finish();
}

int CNormalFilter::execEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagEPUBFILTERINFO* info = sideInfo(side).pEPubFilterInfo;
    return info ? coreEPubFilter(image, side, state, info) : kIPDone;
}

int CNormalFilter::execBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagBINIPFILTERINFO* info = sideInfo(side).pBinIPFilterInfo;
    return info ? coreBinIPFilter(image, side, state, info) : kIPDone;
}

int CNormalFilter::execInverse(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    return sideInfo(side).bInverse ? coreInverse(image, side, state) : kIPDone;
}

int CNormalFilter::execPutImageOnSide(CImg& front, CImg& back, tagIMAGESTATE state, void* frontShading,
                                      void* backShading) {
    // Without the folio flag both images stay as they are.
    if (!m_info.bFolio)
        return kIPDone;
    // The side that holds a page takes the other one beside it.
    const bool onFront = !front.isNull();
    CImg& target = onFront ? front : back;
    CImg& other = onFront ? back : front;
    // The fourth value tells the stage which side the target is, 1 for the front. The shading
    // pointers follow the images: the target's comes first, then the other side's.
    tagPUTIMAGEONSIDEINFO request{kPutImageOnSideInfoSize,
                                  1,
                                  &other,
                                  uint8_t(onFront ? 1 : 0),
                                  onFront ? frontShading : backShading,
                                  onFront ? backShading : frontShading};
    // When both sides hold a page the front is the target; the back becomes it only when the front
    // is empty.
    const int r = corePutImageOnSide(target, state, &request);
    // The other page is now part of the target, so it is emptied to keep it from being put out a
    // second time. On failure both images are kept.
    if (r == kIPDone)
        other.deleteImg();
    return r;
}

int CNormalFilter::execTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagTEXTIMAGEDIRECTIONINFO* info = sideInfo(side).pTextImageDirectionInfo;
    return info ? coreTextImageDirection(image, side, state, info) : kIPDone;
}

int CNormalFilter::execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    const tagNORMALFILTERINFO& s = sideInfo(side);
    // Undo the detected orientation, then add the user's turn; the back page
    // turns the other way.
    int32_t angle = s.pTextImageDirectionInfo ? 360 - s.pTextImageDirectionInfo->nDeg : 0;
    // With 90 degrees detected and a user turn of 180, the front gets 360 - 90 + 180 = 450 and the
    // back 270 - 180 + 360 = 450. The added 360 keeps the back's sum from going negative for turns
    // up to 360. Sums of 360 and more are passed on unreduced.
    if (s.pRotate90xInfo != nullptr)
        angle =
            side == kSideFront ? angle + s.pRotate90xInfo->lDegree : angle - s.pRotate90xInfo->lDegree + 360;
    else if (angle == 0)
        return kIPDone;
    // A local record carries the combined angle, so the user's stored setting is not changed and
    // does not add up from band to band.
    tagROTATE90XINFO request{kRotate90xInfoSize, angle};
    return coreRotate90x(image, side, state, &request);
}

int CNormalFilter::execIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    tagBLANKPAGEINFO* info = sideInfo(side).pBlankPageInfo;
    return info ? coreIsBlankPage(image, side, state, info) : kIPDone;
}

// --- stage runs --------------------------------------------------------------

int CNormalFilter::coreDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                    tagDROPOUTCOLORINFO* info) {
    // The pattern of most core methods: the side picks the controller, and the mode and factory
    // count only when that controller has no stage yet. Later calls reuse the stage with whatever
    // it keeps between bands.
    return createAndRun(m_DropOutColor[side], kModePassThrough, makeStage<CDropOutColor>, image, info, state);
}

int CNormalFilter::coreEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                     tagEMPHASISCOLORINFO* info) {
    return createAndRun(m_EmphasisColor[side], kModePassThrough, makeStage<CEmphasisColor>, image, info,
                        state);
}

int CNormalFilter::coreEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                     tagERASEBACKPAGEINFO* info) {
    return createAndRun(m_EraseBackPage[side], kModePassThrough, makeStage<CEraseBackPage>, image, info,
                        state);
}

int CNormalFilter::coreColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    return createAndRun(m_ColorToGray[side], kModePassThrough, makeStage<CColorToGray>, image, nullptr,
                        state);
}

int CNormalFilter::coreGRC(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRCINFO* info, ColorMode mode,
                           bool photo, bool errorDiffusion) {
    // Does not use createAndRun, because the stage must be reached as a CGRC to set its mode. The
    // mode is set on every call since the chain and the one-shot GRC share the front stage and may
    // want different ones.
    CIPController<CGRC>& controller = m_GRC[side];
    try {
        controller.ensureStage(kModePassThrough)->setMode(mode, photo, errorDiffusion);
        return execIP(controller, image, info, state);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

int CNormalFilter::coreEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                    tagEMPHASISEDGEINFO* info) {
    // Levels without parameters (and levels outside the tables) leave the page alone.
    tagEMPHASISEDGEV3INFO request;
    const Kdi::tagIMAGEINFO* in = image;
    // The parameters depend on both the level and the channel count, so they are built again for
    // each call, in a record that lives only as long as the call.
    if (!buildEmphasisEdgeV3Info(info->ulEmphasisLevel, in->lSpp, request))
        return kIPDone;
    // The stage holds a line back between bands and flushes it at an empty last band.
    constexpr int32_t kModeFlushEmptyLast = 3;
    return createAndRun(m_EmphasisEdge[side], kModeFlushEmptyLast, makeStage<CEmphasisEdge>, image, &request,
                        state);
}

int CNormalFilter::coreTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                          tagTEXTIMAGEDIRECTIONINFO* info) {
    // The factory is a lambda because this stage needs the orientation-data path when it is made,
    // which makeStage could not give it.
    Controller& controller = m_TextImageDirection[side];
    const int r = createAndRun(
        controller, kModeCollect, [this] { return createTextImageDirection(m_ocrPath.data()); }, image, info,
        state);
    // The angle is known only once the whole page has been seen. Until then the record says 0, so
    // execRotate90x, which reads nDeg from the same record, does not pick up the angle of an
    // earlier page.
    if (!isPageEnd(state)) {
        info->nDeg = 0;
        info->dRad = 0.0;
    } else if (r == kIPDone) {
        // The stage is certain to exist here, since createAndRun answered kIPDone.
        textImageDirectionResult(*controller.stage(), info->nDeg, info->dRad);
    }
    return r;
}

int CNormalFilter::coreRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state, tagROTATE90XINFO* info) {
    return createAndRun(m_Rotate90x[side], kModeCollect, createRotate90x, image, info, state);
}

int CNormalFilter::coreIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBLANKPAGEINFO* info) {
    // The record is read and written directly below, so its length is checked before any other
    // field is touched.
    if (info->ulSize != kBlankPageInfoSize)
        return kIPBadParameter;
    // Set to not blank up front, so a failed test or an unfinished page never reads as blank.
    info->bBlankPage = 0;
    uint8_t blank = 0;
    tagISBLANKPAGESTAGEINFO request{
        kIsBlankPageStageInfoSize, 0, info->lBlankSkipSlice, 0, &blank, kBlankPageLevel, kBlankPageLevel};
    Controller& controller = m_IsBlankPage[side];
    // What binarisation took from the page, when it ran on the way here.
    const auto withGrayInk = [&] {
        // The stage gets the address of this side's cells once, when it is made, and keeps using
        // them for later pages. The cells are a member for that reason and must be refilled in
        // place, not replaced.
        std::unique_ptr<CIPBase> stage = createIsBlankPage();
        if (auto* blankStage = dynamic_cast<CIsBlankPage*>(stage.get()))
            blankStage->setGrayInk(&m_grayInk[side]);
        return stage;
    };
    const int r = createAndRun(controller, kModeCollect, withGrayInk, image, &request, state);
    // Done after the stage has run and whatever its result, so that ink already used is not
    // counted for a later page.
    if (isPageEnd(state))
        m_grayInk[side].clear();
    if (r == kIPDone && isPageEnd(state))
        info->bBlankPage = blank;
    return r;
}

int CNormalFilter::coreGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state,
                                    tagGRAYTOBINARYINFO* info) {
    // Whole-page binarisation needs the page at once; the others go band by band.
    const int32_t mode = info->Method == kMethodWholePage ? kModeCollect : kModePassThrough;
    Controller& controller = m_GrayToBinary[side];
    // createAndRun applies the mode only when it makes the stage. Setting it here as well lets an
    // existing stage follow a change of method, say from error diffusion on one page to whole-page
    // on the next.
    controller.setMode(mode);
    return createAndRun(controller, mode, makeStage<CGrayToBinary>, image, info, state);
}

int CNormalFilter::coreEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEPUBFILTERINFO* info) {
    return createAndRun(m_EPubFilter[side], kModeCollect, makeStage<CEPubFilter>, image, info, state);
}

int CNormalFilter::coreBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBINIPFILTERINFO* info) {
    return createAndRun(m_BinIPFilter[side], kModeCollect, makeStage<CBinIPFilter>, image, info, state);
}

int CNormalFilter::coreInverse(CImg& image, tagSIDE side, tagIMAGESTATE state) {
    return createAndRun(m_Inverse[side], kModePassThrough, makeStage<CInverse>, image, nullptr, state);
}

int CNormalFilter::corePutImageOnSide(CImg& image, tagIMAGESTATE state, void* request) {
    // One controller is enough because a single request names both pages. The chain and the
    // one-shot call share it.
    return createAndRun(m_PutImageOnSide, kModePassThrough, createPutImageOnSide, image, request, state);
}

} // namespace Kdi::Rasto
