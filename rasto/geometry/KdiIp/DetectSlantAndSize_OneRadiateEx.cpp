/*
 * Checks the request of each processing call, picks one page-finding method at init and forwards
 * bands, whole pages and the final result to it. InitProc has to come first: it fills m_state and
 * creates m_pds, and the later calls answer kDetectInvalidParameter while m_pds is empty. The
 * request goes through OneRadiateRequest again on every such call, so its records must stay valid
 * for the whole page. The free helpers prepare image descriptions and trim widths and turn away
 * bands whose block is too short for their lines.
 */
#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"

#include "frame/Img.h"
#include "geometry/KdiIp/OneRadiateBlackBack.h"
#include "geometry/KdiIp/OneRadiateCarrierSheet.h"
#include "geometry/KdiIp/OneRadiateDuplex.h"
#include "geometry/KdiIp/OneRadiateSimplex.h"

#include <algorithm>
#include <cstddef>

tagDETECTSLANTSIZEEX_ONERADIATE_EX* OneRadiateRequest(tagDETECTSLANTSIZEEXBASIC* request) {
    // The size word is tested before the downcast, because the longer record's fields may be read
    // only once it is known to reach that far.
    if (request == nullptr || request->cbsize < kOneRadiateExRequestSize)
        return nullptr;
    auto* r = static_cast<tagDETECTSLANTSIZEEX_ONERADIATE_EX*>(request);
    // Both records are read throughout, and the back side's results are
    // written into the scan record.
    if (r->pScannerInfo == nullptr || r->pScanInfo == nullptr ||
        r->pScannerInfo->cbsize < offsetof(tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO, bIsBackBlack) ||
        r->pScanInfo->cbsize < kScanWithCarrierSheet - 1)
        return nullptr;
    return r;
}

// Words beyond ulSize become zero through the fall-through: a size of 20 is 5 words, so entry at
// case 5 clears lHeight and what follows it but keeps lWidth. A size that ends inside a word drops
// that word too, as 22 / 4 is also 5.
tagKDIIMAGEINFO CopyImageInfoPrefix(const tagKDIIMAGEINFO& info) {
    tagKDIIMAGEINFO copy = info;
    // Words beyond the description's own size are not there.
    switch (std::min<uint32_t>(info.ulSize, Kdi::kImageInfoSize) / 4) {
    case 0:
    case 1:
        copy.pImg = nullptr;
        [[fallthrough]];
    case 2:
        copy.lXpos = 0;
        [[fallthrough]];
    case 3:
        copy.lYpos = 0;
        [[fallthrough]];
    case 4:
        copy.lWidth = 0;
        [[fallthrough]];
    case 5:
        copy.lHeight = 0;
        [[fallthrough]];
    case 6:
        copy.lSync = 0;
        [[fallthrough]];
    case 7:
        copy.tImageSize = 0;
        [[fallthrough]];
    case 8:
        copy.lBps = 0;
        [[fallthrough]];
    case 9:
        copy.lSpp = 0;
        [[fallthrough]];
    case 10:
        copy.ulRGBOrder = 0;
        [[fallthrough]];
    case 11:
        copy.lXResolution = 0;
        [[fallthrough]];
    case 12:
        copy.lYResolution = 0;
        break;
    default:
        break;
    }
    // The cleared fields count as present from here on, so a reader of the copy needs no size test
    // of its own.
    copy.ulSize = Kdi::kImageInfoSize;
    return copy;
}

tagTRIMWIDTHS DefaultTrimWidths(const tagKDIIMAGEINFO& info) {
    // An inch has 254 tenths of a millimetre, and the division rounds down: 300 dpi gives 3000 /
    // 254 = 11 pixels.
    const int32_t mx = info.lXResolution * 10 / 254, my = info.lYResolution * 10 / 254;
    return {my, mx, mx, my};
}

// Zero is a real width here. The entries run top, left, right, bottom, so {-1, 5, 0, -1} sets left
// to 5 and right to 0 and keeps the other two.
void OverrideTrimWidths(tagTRIMWIDTHS& trim, const int32_t revise[4]) {
    int32_t* const widths[] = {&trim.top, &trim.left, &trim.right, &trim.bottom};
    for (size_t i = 0; i < 4; ++i)
        if (revise[i] >= 0)
            *widths[i] = revise[i];
}

// A description without pixels passes, even one with a positive lHeight and a null pImg, so the
// methods must expect such a band.
bool BandReadable(const tagKDIIMAGEINFO* band) {
    if (band == nullptr || band->lHeight <= 0 || band->pImg == nullptr)
        return true;
    if (band->lWidth < 0 || band->lSync < 0 || band->lSpp < 1)
        return false;
    // With ulRGBOrder 1 a line takes lSync bytes for each sample: 100 bytes, 3 samples and 20
    // lines need 6000 bytes. The 64-bit products keep large sizes from wrapping before the
    // comparison.
    const int64_t line = band->ulRGBOrder == 1 ? int64_t(band->lSync) * band->lSpp : band->lSync;
    const int64_t pixelBytes = (int64_t(band->lWidth) * band->lBps + 7) / 8;
    return band->lSync >= pixelBytes && line * band->lHeight <= int64_t(band->tImageSize);
}

int CDetectSlantAndSize_OneRadiateEx::InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX* r = OneRadiateRequest(request);
    if (r == nullptr)
        return kDetectInvalidParameter;
    const auto& scanner = *r->pScannerInfo;
    const auto& scan = *r->pScanInfo;
    m_state.duplex = scan.DuplexScan != 0;
    // Both flags are cleared first, since a record too short to hold them must not inherit the
    // previous page's setting.
    m_state.blackBack = false;
    m_state.carrierSheet = false;
    if (image != nullptr)
        m_state.infoFront = CopyImageInfoPrefix(*image);
    // Without a back description the front one stands in, so infoFront has to be filled before
    // this.
    if (m_state.duplex)
        m_state.infoBack = scan.pImg != nullptr ? CopyImageInfoPrefix(*scan.pImg) : m_state.infoFront;
    if (scanner.cbsize >= kScannerWithBackBlack)
        m_state.blackBack = scanner.bIsBackBlack != 0;
    if (scan.cbsize >= kScanWithCarrierSheet)
        m_state.carrierSheet = scan.bCarrierSheetMode != 0;

    // The first true flag wins: a duplex page on a black background gets BlackBackground, while
    // m_state.duplex stays set for that method to read.
    m_method = m_state.blackBack      ? Method::BlackBackground
               : m_state.carrierSheet ? Method::CarrierSheet
               : m_state.duplex       ? Method::Duplex
                                      : Method::Simplex;
    // The old method is destroyed before the new one is built, so the detector never holds two,
    // and a failed creation leaves m_pds empty.
    m_pds.reset();
    m_pds = makeMethod(m_method);
    if (!m_pds)
        return kDetectNotSupported;
    return m_pds->init(m_state, *r);
}

std::unique_ptr<COneRadiateMethod> CDetectSlantAndSize_OneRadiateEx::makeMethod(Method method) {
    switch (method) {
    case Method::Simplex:
        return std::make_unique<COneRadiateSimplex>();
    case Method::Duplex:
        return std::make_unique<COneRadiateDuplex>();
    case Method::BlackBackground:
        return std::make_unique<COneRadiateBlackBack>();
    case Method::CarrierSheet:
        return std::make_unique<COneRadiateCarrierSheet>();
    }
    // Reached only by a value outside the enumerators; InitProc answers it with
    // kDetectNotSupported.
    return nullptr;
}

int32_t CDetectSlantAndSize_OneRadiateEx::carrierStep() const {
    // The cast of an empty m_pds is null as well, so the step is 0 before the first init and under
    // the other methods.
    const auto* carrier = dynamic_cast<const COneRadiateCarrierSheet*>(m_pds.get());
    return carrier != nullptr ? carrier->carrierStep() : 0;
}

int CDetectSlantAndSize_OneRadiateEx::band(int32_t phase, tagKDIIMAGEINFO* image,
                                           tagDETECTSLANTSIZEEXBASIC* request) {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX* r = OneRadiateRequest(request);
    if (r == nullptr || !m_pds || !BandReadable(image))
        return kDetectInvalidParameter;
    return m_pds->band(phase, image, m_state, *r);
}

int CDetectSlantAndSize_OneRadiateEx::FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return band(kPhaseFirstBand, image, request);
}

int CDetectSlantAndSize_OneRadiateEx::MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return band(kPhaseMiddleBand, image, request);
}

int CDetectSlantAndSize_OneRadiateEx::LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return band(kPhaseLastBand, image, request);
}

int CDetectSlantAndSize_OneRadiateEx::PageProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX* r = OneRadiateRequest(request);
    if (r == nullptr || !m_pds || !BandReadable(image))
        return kDetectInvalidParameter;
    return m_pds->page(image, m_state, *r);
}

// The image argument is not used and may be null.
int CDetectSlantAndSize_OneRadiateEx::ResultProc(tagKDIIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC* request) {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX* r = OneRadiateRequest(request);
    if (r == nullptr || !m_pds)
        return kDetectInvalidParameter;
    return m_pds->result(m_state, *r);
}
