// The side effects of the scanner's capabilities: what else changes when an
// application sets one, and the capabilities that are views of others.
#include "AccessFunctions.h"
#include "CapHandlerSupport.h"
#include "ClientApp.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qxds {

namespace {

// A black-and-white threshold t stands for the brightness
// t * kThresholdToBrightness - 1000, the factor being 2001 / 255 in single
// precision.
constexpr uint32_t kThresholdToBrightnessBits = 0x40fb1b1b;
// Copying the bits pins the factor to one exact float, about 7.847, instead of leaving its
// rounding to a division.
const float kThresholdToBrightness = [] {
    float f;
    std::memcpy(&f, &kThresholdToBrightnessBits, sizeof f);
    return f;
}();
constexpr float kBrightnessLimit = 1000.0f;

// Resolutions above this need the moire reduction on.
constexpr uint32_t kMoireResolution = 300;
// CAP_XFERCOUNT: -1 (as many as come) or 1 to this.
constexpr int32_t kMostPages = 32768;

// The result is a TWAIN condition code, and TWCC_SUCCESS is 0, so a caller can test it directly
// for failure.
TW_UINT16 Apply(TW_CAPABILITY* request, CCapability* capability) {
    return capability->AcceptsNativeContainer(request->ConType, request->hContainer);
}

bool IsOn(CCapPool* pool, TW_UINT16 id) {
    return GetCapUIntValue(pool, id) != 0;
}

// The table is searched in both directions by HandleSupportedSize, so a size and a paper id should
// each appear once.
struct SPaperForSize {
    uint16_t supportedSize;
    int32_t paper;
};
// ICAP_SUPPORTEDSIZES and the paper ids of CCAP_KDIM_PAPERSIZE.
constexpr SPaperForSize kPaperForSize[] = {
    {TWSS_A4, 0},    {TWSS_A5, 1},      {TWSS_A6, 3},       {TWSS_JISB5, 5},
    {TWSS_JISB6, 6}, {TWSS_USLEGAL, 8}, {TWSS_USLETTER, 9},
};

} // namespace

// Switching the feeder off takes automatic feeding and scanning with it, as both need the feeder.
// Switching it on leaves them as they are.
TW_UINT16 CKelvQXDS::HandleFeederEnabled(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                         TW_UINT16* handled) {
    TW_UINT16 result;
    // The handlers here share this pattern: false means that there is nothing further to do and
    // `result` is the answer, true that the value is stored and the side effects may follow.
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    if (!IsOn(mCapPool.get(), CAP_FEEDERENABLED)) {
        SetCapUIntValue(mCapPool.get(), CAP_AUTOFEED, 0);
        SetCapUIntValue(mCapPool.get(), CAP_AUTOSCAN, 0);
    }
    return TWCC_SUCCESS;
}

// Runs after the new value is stored and carries it to the other axis, the moire reduction and the
// automatic resolution. The changes go to the pool directly, so one request for either axis
// settles both.
TW_UINT16 CKelvQXDS::HandleResolution(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                      TW_UINT16* handled) {
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    CCapPool* pool = mCapPool.get();
    uint32_t resolution = 0;
    capability->ReadValue(&resolution, kCapCurrent);
    // The two resolutions are always equal.
    const TW_UINT16 other = request->Cap == ICAP_XRESOLUTION ? ICAP_YRESOLUTION : ICAP_XRESOLUTION;
    if (GetCapUIntValue(pool, other) != resolution)
        SetCapUIntValue(pool, other, resolution);
    // Above 300 dpi the setting becomes 1 whatever it was. At exactly 300 a 2 becomes 3 and other
    // values stay, and below 300 nothing changes.
    if (resolution > kMoireResolution)
        SetCapSIntValue(pool, CCAP_KDI_REDUCE_MOIRE, 1);
    else if (resolution == kMoireResolution && GetCapSIntValue(pool, CCAP_KDI_REDUCE_MOIRE) == 2)
        SetCapSIntValue(pool, CCAP_KDI_REDUCE_MOIRE, 3);
    // A resolution chosen by the application ends the automatic choice.
    SetCapUIntValue(pool, CCAP_KDI_AUTORESOLUTION, 0);
    return TWCC_SUCCESS;
}

// Keeps no independent threshold: a get derives it from the brightness, and a set turns it into a
// brightness. The get looks at the side that CapID selects, whereas the set writes both sides.
TW_UINT16 CKelvQXDS::HandleThreshold(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                     TW_UINT16* handled) {
    *handled = 0;
    CCapPool* pool = mCapPool.get();
    if (msg == MSG_GET) {
        // The threshold is a view of the brightness of the side addressed.
        const TW_UINT16 brightness = CapID(ICAP_BRIGHTNESS);
        const double b = GetCapFloatValue(pool, brightness);
        const double step = GetCapStepSize(pool, brightness);
        // The division needs a positive step; without one the stored threshold stays. Adding 1.5
        // before truncation rounds to the nearest step and counts from 1: with a step of 10,
        // brightness -1000 gives 1 and brightness 0 gives 101.
        if (step > 0.0)
            SetCapFloatValue(pool, ICAP_THRESHOLD,
                             static_cast<float>(std::trunc((b + kBrightnessLimit) / step + 1.5)));
        return TWCC_SUCCESS;
    }
    if (msg != MSG_SET)
        return TWCC_SUCCESS;
    // Marked as handled and reported as a success, so the application does not see an error for a
    // value that has no effect.
    if (GetCapUIntValue(pool, ICAP_PIXELTYPE) != TWPT_BW) {
        // Only black and white has a threshold; the value is dropped.
        *handled = 1;
        return TWCC_SUCCESS;
    }
    if (const TW_UINT16 cc = Apply(request, capability)) {
        // One client sends the threshold as a plain integer.
        const TwHandleLock locked(request->hContainer);
        // This start value matches no accepted type, so a container too short to hold a
        // TW_ONEVALUE falls through to the original error below.
        TW_UINT16 itemType = 0xffff;
        if (locked.size() >= sizeof(TW_ONEVALUE))
            std::memcpy(&itemType, locked.bytes(), sizeof itemType);
        // The exception holds for this client, this container and this item type together. Passing
        // it also proves that the size test above succeeded, so the item can be read.
        if (ClientID() != kClientTwainBridge || request->ConType != TWON_ONEVALUE || itemType != TWTY_UINT16)
            return cc;
        uint32_t item = 0;
        std::memcpy(&item, locked.bytes() + kTwOneValueItemOffset, sizeof item);
        if (!capability->WriteValue(item, kCapCurrent))
            return TWCC_BADVALUE;
    }
    *handled = 1;
    float threshold = 0.0f;
    capability->ReadValue(&threshold, kCapCurrent);
    // 255 would give 1001, beyond the brightness range, which refuses it.
    const float b = std::clamp(std::trunc(threshold * kThresholdToBrightness - kBrightnessLimit),
                               -kBrightnessLimit, kBrightnessLimit);
    // Threshold 0 gives -1000, and 128 gives 4, from about 1004.4 less 1000 with the fraction cut
    // off.
    SetCapFloatValue(pool, ICAP_BRIGHTNESS, b);
    SetCapFloatValue(pool, BackCopyId(ICAP_BRIGHTNESS), b);
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleDocumentSize(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                        TW_UINT16* handled) {
    CCapPool* pool = mCapPool.get();
    // Taken before the request is stored, both to restore it after an unknown code and to tell
    // whether the paper changed.
    const int32_t before = GetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE);
    // Handled: the paper may fall back to the default, which storing the
    // request once more would undo.
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    const int32_t id = GetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE);
    if (!IsKnownPaper(id)) {
        // An unknown code would scan at the largest size.
        SetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE, before);
        return TWCC_BADVALUE;
    }
    const bool changed = id != before;
    tagKSize paper{};
    GetCurrentPaperSize(&paper);
    // Requesting the same paper again leaves the scan area alone, provided the paper has a real
    // size.
    if (changed || paper.width == 0.0f || paper.height == 0.0f)
        SetScanArea(0, 0, paper.width, paper.height);
    // A newly chosen paper replaces page size detection, but not outside state 1.
    if (mState == 1 && changed && IsOn(pool, CCAP_KDI_DETECTPAGESIZE))
        SetCapSIntValue(pool, CCAP_KDI_DETECTPAGESIZE, 0);
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleToneSettings(TW_UINT16 msg, TW_CAPABILITY* request, CCapability*,
                                        TW_UINT16* handled) {
    *handled = 0;
    // With a single side addressed, there is nothing to add here and the generic step stores the
    // value.
    if (msg != MSG_SET || GetCapSIntValue(mCapPool.get(), CCAP_KDIM_WINDOW) != kWindowBothSides)
        return TWCC_SUCCESS;
    // Both sides: the back copy takes the value too, the generic step the front.
    CCapability* back = mCapPool->GetCapability(BackCopyId(request->Cap));
    // The back copy's refusal is returned as the answer to the whole request. A capability without
    // a back copy is left to the generic step.
    return back != nullptr ? Apply(request, back) : TWCC_SUCCESS;
}

// Translates between the standard size codes and the scanner's paper ids. A get refreshes
// ICAP_SUPPORTEDSIZES from the paper, and a set stores the code and then changes the paper.
TW_UINT16 CKelvQXDS::HandleSupportedSize(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                         TW_UINT16* handled) {
    *handled = 0;
    CCapPool* pool = mCapPool.get();
    if (msg == MSG_GET) {
        const int32_t paper = GetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE);
        // The answer for a paper without a row, such as the custom or maximum one.
        uint16_t size = TWSS_A4;
        for (const SPaperForSize& row : kPaperForSize)
            if (row.paper == paper)
                size = row.supportedSize;
        SetCapUIntValue(pool, ICAP_SUPPORTEDSIZES, size);
        return TWCC_SUCCESS;
    }
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    uint32_t size = 0;
    capability->ReadValue(&size, kCapCurrent);
    // A code without a row selects paper 0, which is A4. TWSS_USLEGAL, for example, selects 8.
    int32_t paper = 0;
    for (const SPaperForSize& row : kPaperForSize)
        if (row.supportedSize == size)
            paper = row.paper;
    SetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE, paper);
    SyncCapability(CCAP_KDIM_PAPERSIZE);
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleScanArea(TW_UINT16 msg, TW_CAPABILITY*, CCapability*, TW_UINT16* handled) {
    *handled = 0;
    // With a custom area switched on, the generic step stores the requested coordinate as it is.
    if (msg != MSG_SET || IsOn(mCapPool.get(), CCAP_KDIM_CUSTOM_SCANAREA))
        return TWCC_SUCCESS;
    // Without a custom area the area is the paper's; the value is dropped.
    tagKSize paper{};
    GetCurrentPaperSize(&paper);
    SetScanArea(0, 0, paper.width, paper.height);
    *handled = 1;
    return TWCC_SUCCESS;
}

// The value is stored first and checked afterwards, so a refused count such as 0 must be put back.
// A count in range also rearranges the feeding and duplex settings.
TW_UINT16 CKelvQXDS::HandleXferCount(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                     TW_UINT16* handled) {
    CCapPool* pool = mCapPool.get();
    const int32_t before = GetCapSIntValue(pool, CAP_XFERCOUNT);
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    const int32_t count = GetCapSIntValue(pool, CAP_XFERCOUNT);
    if (count != -1 && (count < 1 || count > kMostPages)) {
        SetCapSIntValue(pool, CAP_XFERCOUNT, before);
        return TWCC_BADVALUE;
    }
    // An open-ended count turns duplex off, and a fixed count turns off automatic feeding and
    // scanning. HandleDuplexEnabled and HandleAutoFeed set the count from their side.
    if (count == -1) {
        SetCapUIntValue(pool, CAP_DUPLEXENABLED, 0);
    } else {
        SetCapUIntValue(pool, CAP_AUTOFEED, 0);
        SetCapUIntValue(pool, CAP_AUTOSCAN, 0);
    }
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleDuplexEnabled(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                         TW_UINT16* handled) {
    TW_UINT16 result;
    CCapPool* pool = mCapPool.get();
    const uint32_t before = GetCapUIntValue(pool, CAP_DUPLEXENABLED);
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    // The unsigned read makes a negative value large, so this one comparison refuses it too.
    if (GetCapUIntValue(pool, CAP_DUPLEXENABLED) > 1) {
        // A boolean is 0 or 1; anything else is a caller's mistake.
        SetCapUIntValue(pool, CAP_DUPLEXENABLED, before);
        return TWCC_BADVALUE;
    }
    if (IsOn(pool, CAP_DUPLEXENABLED)) {
        // A count of 1 becomes open-ended, while a count such as 10 is kept. The pool is written
        // directly because HandleXferCount would switch duplex off again on -1.
        if (GetCapSIntValue(pool, CAP_XFERCOUNT) == 1)
            SetCapSIntValue(pool, CAP_XFERCOUNT, -1);
        // Duplex and folded large pages are not kept on together.
        SetCapSIntValue(pool, CCAP_KDI_FOLDLARGESIZE, 0);
    }
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleAutoFeed(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                    TW_UINT16* handled) {
    *handled = 0;
    // A refused value is left to the generic step, which reports it.
    if (msg != MSG_SET || Apply(request, capability) != TWCC_SUCCESS)
        return TWCC_SUCCESS;
    *handled = 1;
    CCapPool* pool = mCapPool.get();
    uint32_t value = 0;
    capability->ReadValue(&value, kCapCurrent);
    // The low byte alone decides, so 0x0100 counts as off.
    const uint32_t on = value & 0xff;
    // Automatic feeding needs an open-ended count. Switching it off does not bring an earlier
    // count back.
    if (on != 0)
        SetCapSIntValue(pool, CAP_XFERCOUNT, -1);
    // Writes the reduced value over the one just stored, so that both capabilities hold the same
    // number.
    SetCapUIntValue(pool, CAP_AUTOFEED, on);
    SetCapUIntValue(pool, CAP_AUTOSCAN, on);
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleAutomaticDeskew(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                           TW_UINT16* handled) {
    *handled = 0;
    CCapPool* pool = mCapPool.get();
    if (msg == MSG_GET) {
        // Refreshed on every get, because the scanner's own setting can change without this
        // capability being set.
        SetCapUIntValue(pool, ICAP_AUTOMATICDESKEW, GetCapUIntValue(pool, CCAP_KDI_DESKEW));
        return TWCC_SUCCESS;
    }
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, true))
        return result;
    uint32_t value = 0;
    capability->ReadValue(&value, kCapCurrent);
    SetCapUIntValue(pool, CCAP_KDI_DESKEW, value & 0xffff);
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleCapFrames(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                     TW_UINT16* handled) {
    // The base class does its part first; if it fails, none of the settings below is touched.
    const TW_UINT16 cc = CDataSource::HandleCapFrames(msg, request, capability, handled);
    if (cc != TWCC_SUCCESS || msg != MSG_SET)
        return cc;
    // A frame chosen by hand is a custom area that nothing finds or turns.
    CCapPool* pool = mCapPool.get();
    tagKSize paper{};
    GetCurrentPaperSize(&paper);
    // Compared with the paper in force before any change here. A frame larger in either direction
    // needs the maximum paper.
    if (GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_WIDTH) > paper.width ||
        GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_HEIGHT) > paper.height)
        SetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE, kPaperMaximum);
    // Without this flag, a later set of a scan area coordinate would put the paper's area back.
    SetCapSIntValue(pool, CCAP_KDIM_CUSTOM_SCANAREA, 1);
    SetCapSIntValue(pool, CCAP_KDI_DESKEW, 0);
    // The standard view is cleared along with the scanner's own setting, so the two agree before
    // the next get.
    SetCapUIntValue(pool, ICAP_AUTOMATICDESKEW, 0);
    // With detection on, the paper becomes the maximum even when the frame fits the current one.
    if (IsOn(pool, CCAP_KDI_DETECTPAGESIZE)) {
        SetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE, kPaperMaximum);
        SetCapSIntValue(pool, CCAP_KDI_DETECTPAGESIZE, 0);
    }
    SetCapSIntValue(pool, CCAP_KDI_RECOGNIZE_DIRECTION, 0);
    SetCapSIntValue(pool, CCAP_KDI_FOLDLARGESIZE, 0);
    return TWCC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandlePixelType(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                     TW_UINT16* handled) {
    const TW_UINT16 cc = CDataSource::HandlePixelType(msg, request, capability, handled);
    // A pixel type chosen by hand ends the automatic colour detection.
    if (cc == TWCC_SUCCESS && msg == MSG_SET && mState == 1)
        SetCapSIntValue(mCapPool.get(), CCAP_KDI_DETECTPAGETYPE, 0);
    return cc;
}

// Setting the bit depth ends the detection on the same terms as HandlePixelType: a successful set
// in state 1. Gets and refused values leave it on.
TW_UINT16 CKelvQXDS::HandleBitDepth(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                    TW_UINT16* handled) {
    const TW_UINT16 cc = CDataSource::HandleBitDepth(msg, request, capability, handled);
    if (cc == TWCC_SUCCESS && msg == MSG_SET && mState == 1)
        SetCapSIntValue(mCapPool.get(), CCAP_KDI_DETECTPAGETYPE, 0);
    return cc;
}

} // namespace qxds
