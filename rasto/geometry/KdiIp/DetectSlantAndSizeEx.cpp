/*
 * Keeps detectors alive between C calls: the first call makes one for the request's kind, stores
 * it in a shared table and puts its token in the handle; later calls find it by that token, and
 * release removes it. DetectSlantAndSizeEx checks the request and passes it to the detector's
 * Proc, which picks the operation for the phase. The base operations for bands lead to ImageProc
 * and a whole page is built from the same steps, so a detector overrides just what it needs.
 */
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"

#include "geometry/HandleTable.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx_OneRadiate2.h"
#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"

#include <cstdint>
#include <memory>
#include <new>

namespace {

// Tells this table's tokens from those of other handle tables.
constexpr uint32_t kDetectorTableTag = 0x53D4A1C7;

HandleTable<CDetectSlantAndSizeBase>& detectors() {
    static HandleTable<CDetectSlantAndSizeBase> table(kDetectorTableTag);
    return table;
}

// A handle word holds a 32-bit token; anything wider is not ours.
bool tokenOf(const void* handle, uint32_t& token) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (value > UINT32_MAX)
        return false;
    token = static_cast<uint32_t>(value);
    return true;
}

void* handleOf(uint32_t token) {
    // Widening through uintptr_t leaves any upper bits zero, which is what tokenOf checks on the
    // way back.
    return reinterpret_cast<void*>(uintptr_t(token));
}

// The detector of a kind; null for a kind this library does not offer.
std::unique_ptr<CDetectSlantAndSizeBase> makeDetector(int32_t kind) {
    switch (kind) {
    case kDetectKindOneRadiateEx:
        return std::make_unique<CDetectSlantAndSize_OneRadiateEx>();
    case kDetectKindOneRadiate:
        return std::make_unique<CDetectSlantAndSize_OneRadiate>();
    case kDetectKindOneRadiateWithDuplex:
        return std::make_unique<CDetectSlantAndSize_OneRadiate_With_Duplex>();
    default:
        return nullptr;
    }
}

bool isBandPhase(int32_t phase) {
    return phase == kPhaseFirstBand || phase == kPhaseMiddleBand || phase == kPhaseLastBand;
}

} // namespace

int CDetectSlantAndSizeBase::InitProc(tagKDIIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) {
    return 0;
}

int CDetectSlantAndSizeBase::FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return ImageProc(image, request);
}

int CDetectSlantAndSizeBase::MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return ImageProc(image, request);
}

int CDetectSlantAndSizeBase::LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return ImageProc(image, request);
}

int CDetectSlantAndSizeBase::ResultProc(tagKDIIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) {
    return 0;
}

int CDetectSlantAndSizeBase::PageProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    int r = FirstProc(image, request);
    if (r == 0)
        r = LastProc(nullptr, request);
    if (r == 0)
        r = ResultProc(image, request);
    return r;
}

int CDetectSlantAndSizeBase::ImageProc(tagKDIIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) {
    return 0;
}

int CDetectSlantAndSizeBase::Proc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    const int32_t phase = request->dwPhase;
    int r = kDetectInvalidParameter;
    switch (phase) {
    case kPhaseInit:
        r = InitProc(image, request);
        break;
    case kPhaseFirstBand:
        r = FirstProc(image, request);
        break;
    case kPhaseMiddleBand:
        r = MidProc(image, request);
        break;
    case kPhaseLastBand:
        r = LastProc(image, request);
        break;
    case kPhaseResult:
        r = ResultProc(image, request);
        break;
    case kPhaseWholePage:
        // After bands only the result is left to do.
        if (m_lastPhase == -1 || m_lastPhase == kPhaseInit) {
            // A fresh detector (-1) is initialised here first, so one call can do a whole page;
            // after an init call only PageProc runs. A failure returns before m_lastPhase is set,
            // so a repeated call starts at the same point.
            if (m_lastPhase == -1 && (r = InitProc(image, request)) != 0)
                return r;
            if ((r = PageProc(image, request)) != 0)
                return r;
        } else {
            r = ResultProc(image, request);
        }
        break;
    default:
        break;
    }
    // Failed calls are remembered too, apart from the early returns above. A second whole-page
    // call after a good one only fetches the result again.
    m_lastPhase = phase;
    return r;
}

extern "C" int DetectSlantAndSizeEx(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    if (request == nullptr || request->cbsize < kDetectSlantSizeExBasicSize)
        return kDetectInvalidParameter;
    try {
        if (request->dwPhase == kPhaseRelease)
            return ReleaseSlantSizeExHandle(request);
        // A new detector would overwrite the handle and leave the old one in the table with no
        // token to release it by.
        if (request->dwPhase == kPhaseInit && request->hHandle != nullptr)
            return kDetectInvalidParameter;
        CDetectSlantAndSizeBase* detector = nullptr;
        // Other phases with a null handle make a detector as well, which lets a whole-page request
        // do without an init call.
        if (request->dwPhase == kPhaseInit || request->hHandle == nullptr) {
            std::unique_ptr<CDetectSlantAndSizeBase> made = makeDetector(request->dwKind);
            if (!made)
                return kDetectNotSupported;
            // Taken before the move, since made no longer holds the detector afterwards.
            detector = made.get();
            const uint32_t token = detectors().add(std::move(made));
            if (token == 0)
                return kDetectNotEnoughMemory;
            // Set before the detector runs, so the handle stays even when Proc fails, and the
            // caller still has to release it.
            request->hHandle = handleOf(token);
        } else {
            uint32_t token = 0;
            if (tokenOf(request->hHandle, token))
                detector = detectors().find(token);
            if (detector == nullptr)
                return kDetectInvalidParameter;
        }
        if (isBandPhase(request->dwPhase) && !detector->CanBandProcess())
            return kDetectInvalidParameter;
        return detector->Proc(image, request);
    } catch (const std::bad_alloc&) {
        return kDetectNotEnoughMemory;
    }
}

extern "C" int ReleaseSlantSizeExHandle(tagDETECTSLANTSIZEEXBASIC* request) {
    if (request == nullptr || request->hHandle == nullptr)
        return 0;
    uint32_t token = 0;
    if (tokenOf(request->hHandle, token))
        detectors().remove(token);
    // With the handle cleared, a second release does nothing and the request can be used for a new
    // init.
    request->hHandle = nullptr;
    return 0;
}
