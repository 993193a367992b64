/*
 * Feeds a page to a stage, either whole or band by band, and keeps track of where a page begins.
 * runStage picks the controller call for the band state; the controller then calls the stage's
 * interface methods, which run the settings step and go on to the operation only if that answers
 * kIPDone. The flag m_first ties the calls together: it is true between pages, decides whether a
 * band starts a page, and causes leftover bands to be dropped. In collecting mode the bands wait
 * in m_bands until the last one arrives.
 */
#include "frame/IPBase.h"

#include "frame/Img.h"
#include "frame/ImgList.h"
#include "frame/RastoLog.h"

namespace Kdi::Rasto {
namespace {

// Modes 2 and 3 are for stages that hold lines back and flush them at the last band.
bool flushesEmptyLast(int32_t mode) {
    return mode == kModeFlushLast || mode == kModeFlushLast + 1;
}

} // namespace

int CIPBase::IPInterface(CImg& image, void* info) {
    const int r = setInfo(image, info);
    return r != kIPDone ? r : IP(image);
}

int CIPBase::IPFirstInterface(CImg& band, void* info) {
    const int r = setInfoFirst(band, info);
    return r != kIPDone ? r : IPFirst(band);
}

int CIPBase::IPMiddleInterface(CImg& band, void* info) {
    const int r = setInfoMiddle(band, info);
    return r != kIPDone ? r : IPMiddle(band);
}

int CIPBase::IPLastInterface(CImg& band, void* info) {
    const int r = setInfoLast(band, info);
    return r != kIPDone ? r : IPLast(band);
}

CIPController<CIPBase>::CIPController() : m_bands(std::make_unique<CImgList>()) {}

CIPController<CIPBase>::~CIPController() {
    clear();
}

void CIPController<CIPBase>::clear() {
    if (!m_stage)
        return;
    m_stage.reset();
    discardBands();
}

// The first flag and any gathered bands stay as they are; IPMiddle and IPLast drop leftovers when
// the next page starts.
void CIPController<CIPBase>::setStage(std::unique_ptr<CIPBase> stage, int32_t mode) {
    m_stage = std::move(stage);
    m_mode = mode;
}

void CIPController<CIPBase>::discardBands() {
    m_bands->PopAll();
}

// Abandons a band-wise page still in progress. Like IPMiddle and IPLast it uses the stage without
// a test, so one must be set.
int CIPController<CIPBase>::IPComplete(CImg& image, void* info) {
    m_first = true;
    discardBands();
    return m_stage->IPInterface(image, info);
}

int CIPController<CIPBase>::IPMiddle(CImg& band, void* info) {
    if (m_first)
        discardBands(); // left over from an unfinished page
    if (m_mode == kModeCollect) {
        // A band that does not fit the page stays with the caller.
        m_bands->PushBack(band);
        m_first = false;
        // While gathering, info is ignored and the stage is not called; it gets the settings
        // passed with the last band.
        return kIPDone;
    }
    if (band.isNull())
        return kIPDone; // the next non-empty band still counts as the first
    if (m_first) {
        // Cleared before the call, so even if the stage fails on this band the next one counts as
        // a middle band.
        m_first = false;
        return m_stage->IPFirstInterface(band, info);
    }
    return m_stage->IPMiddleInterface(band, info);
}

int CIPController<CIPBase>::IPLast(CImg& band, void* info) {
    if (m_first)
        discardBands();
    // The page is over either way, also when the stage throws; the next band
    // must start a new one.
    struct PageEnd {
        CIPController& controller;
        ~PageEnd() {
            controller.discardBands();
            controller.m_first = true;
        }
    } pageEnd{*this};
    if (m_mode == kModeCollect) {
        // The last band joins the list before the splice, which uses the caller's band as its
        // target, so the stage works on that same image object.
        m_bands->PushBack(band);
        m_bands->SpliceAndPopAll(band);
        return m_stage->IPInterface(band, info);
    }
    // No non-empty band came before, so this one is the whole page and takes the single-image
    // path, also in the flushing modes.
    if (m_first)
        return m_stage->IPInterface(band, info);
    if (band.isNull() && !flushesEmptyLast(m_mode))
        return kIPDone;
    return m_stage->IPLastInterface(band, info);
}

int runStage(CIPController<CIPBase>& controller, CImg& image, void* info, int bandState) {
    int r;
    if (!controller.hasStage()) {
        r = kIPNotSupported;
    } else {
        switch (bandState) {
        case kBandWhole:
            r = controller.IPComplete(image, info);
            break;
        case kBandFirst:
            // Forcing the flag makes IPMiddle discard bands of a page that never got its last
            // band.
            controller.setFirst(true);
            r = controller.IPMiddle(image, info);
            break;
        case kBandMiddle:
            r = controller.IPMiddle(image, info);
            break;
        case kBandLast:
            r = controller.IPLast(image, info);
            break;
        default:
            r = kIPWrongState;
            break;
        }
    }
    // Reached on each normal return, including refused states, but not when the stage throws.
    Kdi::KdiLogger::writeLog("%30s.IP[%d] return %d",
                             controller.hasStage() ? controller.stage()->getName() : "", bandState, r);
    return r;
}

} // namespace Kdi::Rasto
