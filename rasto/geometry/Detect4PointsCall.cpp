/*
 * Builds the detector requests and drives the phases for the one-sided and two-sided stages. The
 * band methods and startPage describe the image and give runPhases a list of phases; for each one
 * it calls the derived stage's runPhase, which fills a CDetect4PointsCall, sends it through detect
 * and stores the handle back in m_handle. That handle ties the phases of a page together, so init
 * must come before the bands, and result before release. The free functions translate image
 * records, detector answers and four-point records.
 */
#include "geometry/Detect4PointsCall.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"
#include "geometry/KdiIp/Img2_errors.h"

#include <new>

namespace Kdi::Rasto::QXT72 {
namespace {

// Every result the stages write back.
constexpr uint32_t kAllResults = 31;
// Tuning words the stages leave to the detector's defaults.
constexpr int32_t kDetectorDefault = -1;

// Carrier-sheet detection of the two-sided stage.
constexpr uint32_t kCarrierProcessFlag = 0x1C;
constexpr int32_t kCarrierEdgeThreshold = 20;
constexpr int32_t kCarrierBrightThreshold = 130;
constexpr uint32_t kCarrierSheetTag = 1;
constexpr uint32_t kBeltBrightness = 0x808080;
constexpr uint32_t kCarrierBeltBrightness = 0x505050;
constexpr int32_t kBeltLengthMicro = 9700;
constexpr int32_t kBeltIgnoreMicro = 1000;
constexpr uint32_t kBlackThreshold = 0x8000;
constexpr tagSLANTSIZE kSheetSizeMicro = {216000, 332000};
constexpr int32_t kSheetMarginMicro[4] = {11000, 400, 400, 400};

// Trim widths in the setting record's order: top, left, right, bottom.
void fillRevise(int32_t revise[4], const tagDETECT4POINTSINFO& info) {
    // A record shorter than 100 bytes ends before the trim fields, so they must not be read and
    // count as 0. The record keeps bottom in second place, so the four values cannot be copied as
    // a block.
    const bool present = info.ulSize >= kDetect4PointsInfoWithTrim;
    revise[0] = present ? info.lTrimTop : 0;
    revise[1] = present ? info.lTrimLeft : 0;
    revise[2] = present ? info.lTrimRight : 0;
    revise[3] = present ? info.lTrimBottom : 0;
}

} // namespace

CDetect4PointsCall::CDetect4PointsCall(int32_t phase, void* handle, const Kdi::tagPOINT sensorPos[2],
                                       int32_t shadowID, const tagDETECT4POINTSINFO& front,
                                       bool direction180) {
    scanner.cbsize = kOneRadiateExScannerInfoSize;
    scanner.sensorPos[0] = sensorPos[0];
    scanner.sensorPos[1] = sensorPos[1];

    scan.cbsize = kOneRadiateExScanInfoSize;
    scan.shadowID = shadowID;
    if (phase != kPhaseRelease) {
        scan.paperSize = {front.Size.x, front.Size.y};
        scan.topMargin = front.lTopMargin;
        scan.bottomMargin = front.lBottomMargin;
        scan.leftMargin = front.lLeftMargin;
        scan.rightMargin = front.lRightMargin;
    }

    setting.cbsize = kOneRadiateExSettingInfoSize;
    for (int32_t* th : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th})
        th[0] = th[1] = kDetectorDefault;
    fillRevise(setting.revise_margin_front, front);
    // Entry 0 is the front, entry 1 the back; setDuplex later replaces entry 1 alone.
    setting.bIsBaseBack[0] = setting.bIsBaseBack[1] = direction180 ? 1 : 0;

    request.cbsize = kOneRadiateExRequestSize;
    request.dwKind = kDetectKindOneRadiateEx;
    request.hHandle = handle;
    request.dwPhase = phase;
    request.dwFlags = kAllResults;
    // These pointers lead to members of this same object. A copy would still point at the first
    // object's records, and the object must stay alive until the detector call returns.
    request.pScannerInfo = &scanner;
    request.pScanInfo = &scan;
    request.pSettingInfo = &setting;
}

void CDetect4PointsCall::setDuplex(int32_t duplexOffset, const tagDETECT4POINTSINFO& backInfo,
                                   bool direction180Back, const tagKDIIMAGEINFO* backBand,
                                   bool carrierSheet) {
    scanner.duplex_offset = duplexOffset;
    scanner.bIsBackBlack = 0;
    scan.DuplexScan = 1;
    // The description is copied into this object, so the caller's may go away after this call.
    // Without a back band scan.pImg keeps its initial null.
    if (backBand != nullptr) {
        back = *backBand;
        back.ulSize = Kdi::kImageInfoSize;
        scan.pImg = &back;
    }
    scan.bCarrierSheetMode = carrierSheet ? 1 : 0;
    fillRevise(setting.revise_margin_back, backInfo);
    setting.bIsBaseBack[1] = direction180Back ? 1 : 0;

    carrier.cbsize = kOneRadiateExCarrierSheetInfoSize;
    carrier.dwTag = kCarrierSheetTag;
    carrier.th_br[0] = carrier.th_br[1] = carrierSheet ? kCarrierBeltBrightness : kBeltBrightness;
    carrier.len_belt = kBeltLengthMicro;
    carrier.len_ignore = kBeltIgnoreMicro;
    carrier.dwTh_black = kBlackThreshold;
    carrier.SheetSize = kSheetSizeMicro;
    for (int i = 0; i < 4; ++i)
        carrier.SheetMargin[i] = kSheetMarginMicro[i];
    // The carrier record reaches the detector through this branch, which links it with a count of
    // 1. The other branch sends both extra threshold pairs as -1 and leaves the link as it was
    // initialised.
    if (carrierSheet) {
        setting.dwProcessFlag = kCarrierProcessFlag;
        setting.duplex_cs_edge_th[0] = setting.duplex_cs_edge_th[1] = kCarrierEdgeThreshold;
        setting.duplex_cs_br_th[0] = setting.duplex_cs_br_th[1] = kCarrierBrightThreshold;
        setting.pCSInfo = &carrier;
        setting.csinfo_count = 1;
    } else {
        setting.dwProcessFlag = 0;
        setting.duplex_cs_edge_th[0] = setting.duplex_cs_edge_th[1] = kDetectorDefault;
        setting.duplex_cs_br_th[0] = setting.duplex_cs_br_th[1] = kDetectorDefault;
    }
}

CDetect4PointsBase::~CDetect4PointsBase() {
    if (m_handle == nullptr)
        return;
    // The derived stage is already destroyed here, so runPhase, which is pure virtual in this
    // class, cannot be used. The basic request with handle and phase is sent straight to the
    // detector, which also means that an override of detect does not see this release.
    tagDETECTSLANTSIZEEXBASIC release{};
    release.cbsize = kDetectSlantSizeExBasicSize;
    release.hHandle = m_handle;
    release.dwPhase = kPhaseRelease;
    DetectSlantAndSizeEx(nullptr, &release);
}

int CDetect4PointsBase::detect(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return DetectSlantAndSizeEx(image, request);
}

int CDetect4PointsBase::runPhases(std::initializer_list<int32_t> phases, const tagKDIIMAGEINFO& image) {
    for (int32_t phase : phases) {
        // Preset so that a bad_alloc thrown inside runPhase ends up as an out-of-memory result;
        // other exceptions pass on to the caller.
        int r = kIPOutOfMemory;
        try {
            r = runPhase(phase, image);
        } catch (const std::bad_alloc&) {
        }
        // The phases after a failure are skipped, a release at the end of the list included. The
        // handle then stays in m_handle until the next startPage or the destructor.
        if (r != kIPDone)
            return r;
    }
    return kIPDone;
}

int CDetect4PointsBase::startPage(CImg& image, int32_t width, int32_t height) {
    const tagKDIIMAGEINFO empty = Detect4PointsInitInfo(image, width, height);
    // The result is ignored on purpose: trouble with the old page's detector must not stop the new
    // page. Both calls end in the stage's runPhase, so the stage must have stored its new settings
    // before it calls startPage.
    if (m_handle != nullptr)
        runPhases({kPhaseRelease}, empty);
    return runPhases({kPhaseInit}, empty);
}

int CDetect4PointsBase::IPFirst(CImg& band) {
    return runPhases({kPhaseFirstBand}, Detect4PointsBandInfo(band));
}

int CDetect4PointsBase::IPMiddle(CImg& band) {
    return runPhases({kPhaseMiddleBand}, Detect4PointsBandInfo(band));
}

int CDetect4PointsBase::IPLast(CImg& band) {
    // A failed last band returns before the result phase, so the four-point record keeps what it
    // held before.
    return runPhases({kPhaseLastBand, kPhaseResult, kPhaseRelease}, Detect4PointsBandInfo(band));
}

// The size comes from the settings, because the image at hand may be just the first band and its
// own height would be too small. Only the pixel format, colour order and resolution are taken from
// the image.
tagKDIIMAGEINFO Detect4PointsInitInfo(CImg& image, int32_t width, int32_t height) {
    const Kdi::tagIMAGEINFO& from = *static_cast<Kdi::tagIMAGEINFO*>(image);
    tagKDIIMAGEINFO info{};
    info.ulSize = Kdi::kImageInfoSize;
    info.lWidth = width;
    info.lHeight = height;
    info.lBps = from.lBps;
    info.lSpp = from.lSpp;
    info.ulRGBOrder = from.ulRGBOrder;
    info.lXResolution = from.lXResolution;
    info.lYResolution = from.lYResolution;
    return info;
}

tagKDIIMAGEINFO Detect4PointsBandInfo(CImg& band) {
    tagKDIIMAGEINFO info = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(band));
    info.ulSize = Kdi::kImageInfoSize;
    return info;
}

// The size tag, trim widths and result fields of the kept record stay as they are.
void CopyLateSettings(tagDETECT4POINTSINFO& kept, const tagDETECT4POINTSINFO& late) {
    kept.Size = late.Size;
    kept.lTopMargin = late.lTopMargin;
    kept.lBottomMargin = late.lBottomMargin;
    kept.lLeftMargin = late.lLeftMargin;
    kept.lRightMargin = late.lRightMargin;
}

int Detect4PointsResult(int detector) {
    if (detector == 0)
        return kIPDone;
    // Two different codes mean a lack of memory. Every other non-zero answer, whatever its sign,
    // becomes a bad parameter.
    if (detector == kDetectNotEnoughMemory || detector == kImg2NoMemory)
        return kIPOutOfMemory;
    return kIPBadParameter;
}

void WriteFourPoints(tagDETECT4POINTSINFO& info, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                     const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom,
                     const Kdi::tagPOINT& rectXY, const tagSLANTSIZE& rectSize, const Kdi::tagPOINT& slant) {
    info.LeftTop = leftTop;
    info.RightTop = rightTop;
    info.LeftBottom = leftBottom;
    info.RightBottom = rightBottom;
    // The detector gives a corner and a size, the record wants edges: corner (100, 50) with size
    // 2000 x 3000 becomes 100, 50, 2100, 3050, with right and bottom just outside the document.
    info.rectDoc = {rectXY.x, rectXY.y, rectXY.x + rectSize.cx, rectXY.y + rectSize.cy};
    info.vectorSlant = slant;
}

} // namespace Kdi::Rasto::QXT72
