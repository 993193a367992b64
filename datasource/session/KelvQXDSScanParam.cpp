// The scan parameter block: what the capabilities ask of the device for the
// next scan, in the block's order.
#include "AccessFunctions.h"
#include "ClientApp.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "ToneLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qxds {

namespace {

// About 47.24 units, so a margin of 2 mm is about 94.5.
constexpr float kUnitsPerMillimetre = 1200.0f / 25.4f;
// The colour mode of a page decided per page by the detection.
constexpr int32_t kColorModeDetect = 128;
// PrepareScan tests the block for this value to know that a sheet gives two images.
constexpr int32_t kSidesDuplex = 2;
constexpr int32_t kHalftoneErrorDiffusion = 1;
constexpr int32_t kHalftoneTextEnhance = 2;
// The gamma-method bits: gray, red, green, blue on the front, then the back's.
constexpr TW_UINT16 kCurveIds[4] = {CCAP_KDIM_GRAYCURVE, CCAP_KDIM_REDCURVE, CCAP_KDIM_GREENCURVE,
                                    CCAP_KDIM_BLUECURVE};
// The order must match kCurveIds and the method bits, since one channel number indexes all three.
constexpr TW_UINT16 kGammaIds[4] = {CCAP_KDIM_GRAYGAMMA, CCAP_KDIM_REDGAMMA, CCAP_KDIM_GREENGAMMA,
                                    CCAP_KDIM_BLUEGAMMA};
// Moves the back's bits 4 to 7 down to 0 to 3, so that one function serves both sides.
constexpr int kBackMethodShift = 4;
constexpr size_t kCurveSize = 256;

// The four tables of one side: a curve where its method bit is set, else the
// table of the gamma value.
void FillGammaTables(CCapPool* pool, uint32_t methodBits, bool back, uint8_t (*tables)[256]) {
    // The caller's pointer must have room for four tables of 256 bytes, filled in the order gray,
    // red, green, blue.
    for (int channel = 0; channel < 4; ++channel) {
        const TW_UINT16 curveId = back ? BackCopyId(kCurveIds[channel]) : kCurveIds[channel];
        const TW_UINT16 gammaId = back ? BackCopyId(kGammaIds[channel]) : kGammaIds[channel];
        // With method 0x21, bit 0 selects the front's gray curve. For the back, 0x21 >> 4 is 2,
        // which selects its red curve; the other six tables come from gamma values.
        if ((methodBits >> channel) & 1u) {
            // Zeroed and one byte longer than a curve; the extra byte is not copied to the table.
            uint8_t curve[kCurveSize + 1] = {};
            GetCapStrValue(pool, curveId, curve);
            std::memcpy(tables[channel], curve, kCurveSize);
        } else {
            MakeGammaTable(GetCapFloatValue(pool, gammaId), tables[channel]);
        }
    }
}

} // namespace

// The block is built in a local copy and handed over at the end, so an early return leaves the
// caller's block as it was. The geometry calls can correct stored capabilities on the way.
void CKelvQXDS::FillScanParam(tagScanParam* out) {
    CCapPool* pool = mCapPool.get();
    if (out == nullptr || pool == nullptr)
        return;
    auto on = [pool](TW_UINT16 id) { return GetCapSIntValue(pool, id) != 0; };
    auto sint = [pool](TW_UINT16 id) { return GetCapSIntValue(pool, id); };
    const bool backgroundOnly = BackgroundOnly();
    const bool prescanMode = mScanMode == 1 || mScanMode == 2;
    // Starts at zero, so a field that a branch below does not set is sent as 0.
    tagScanParam p{};

    // Geometry.
    tagKSize paper{};
    tagKSize scan{};
    // These two calls come before X and Y are read: both may replace a stored area that does not
    // fit, and the position must belong to the same area as the size.
    GetCurrentPaperSize(&paper);
    GetScanSize(&scan, false);
    // The same four settings for which GetScanSize leaves out the margin. The two lists must stay
    // alike, or position and size would disagree.
    const bool sizeOrDeskew = on(CCAP_KDI_DESKEW) || on(ICAP_AUTOMATICDESKEW) ||
                              on(CCAP_KDI_DETECTPAGESIZE) || on(CCAP_KDI_FOLDLARGESIZE);
    const float margin =
        sizeOrDeskew ? 0.0f : static_cast<float>(sint(CCAP_KDI_MARGINLENGTH)) * kUnitsPerMillimetre;
    const float physicalWidth = GetCapFloatValue(pool, ICAP_PHYSICALWIDTH);
    const float offset = std::trunc((physicalWidth - paper.width) * 0.5f);
    float left = std::max(0.0f, offset + std::trunc(GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_X) - margin));
    // The minimum width can push a narrow area past the edge; it is then moved left. With a
    // scanner 10440 wide and an area 256 wide, left becomes 10184.
    if (left + scan.width > physicalWidth)
        left = std::trunc(physicalWidth - scan.width);
    p.resolution = std::max(0, static_cast<int32_t>(GetCapFloatValue(pool, ICAP_XRESOLUTION)));
    p.left = left;
    // Unlike left, this may be negative: Y 0 with a margin of 2 mm gives -94. The length already
    // holds the margin at both ends.
    p.top = std::trunc(GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_Y) - margin);
    p.width = scan.width;
    p.length = scan.height;

    // Feeding.
    const int32_t count = static_cast<int16_t>(GetCapSIntValue(pool, CAP_XFERCOUNT));
    const bool blankSkip = on(CCAP_KDI_BLANKSKIP);
    const bool autoFeed = on(CAP_AUTOFEED) || on(CAP_AUTOSCAN);
    // Blank skipping alone is enough for continuous feeding; automatic feeding also needs the
    // count -1. Both prescan modes and mode 5 rule it out. DeviceBatchRunning later looks at this
    // field.
    p.continuousFeed = !prescanMode && mScanMode != 5 && ((autoFeed && count == -1) || blankSkip) ? 1 : 0;
    p.detectPageSize = static_cast<uint8_t>(sint(CCAP_KDI_DETECTPAGESIZE));
    p.sides = on(CAP_DUPLEXENABLED) ? kSidesDuplex : 0;
    p.doubleFeedByLength = static_cast<uint8_t>(sint(CCAP_KDI_DETECTDBLFEED_LENGTH));
    p.doubleFeedByUltrasonic = static_cast<uint8_t>(sint(CCAP_KDI_DETECTDBLFEED_ULTRASONIC));
    // Uses the same condition as ContinueMode, so the device and the alerts agree on whether the
    // mode is on.
    p.jamless = backgroundOnly ? 0 : static_cast<uint8_t>(sint(CCAP_KDI_FEEDER_JAMLESS));
    p.prescanScan = mScanMode == 2 ? 1 : 0;
    // Two settings share one word: 1 with a slice value of 10 gives 0x000A0001.
    p.blankSkip =
        prescanMode ? 0 : (sint(CCAP_KDI_BLANKSKIP) & 0xffff) | (sint(CCAP_KDI_BLANKSKIPSLICE3) << 16);
    p.foldLargeSize = static_cast<uint8_t>(sint(CCAP_KDI_FOLDLARGESIZE));
    p.dataOrientation = sint(CCAP_KDI_DATAORIENTATION);
    p.deskew = on(CCAP_KDI_DESKEW) || on(ICAP_AUTOMATICDESKEW) || on(CCAP_KDI_FOLDLARGESIZE) ? 1 : 0;
    p.skewMethod = sint(CCAP_KDI_SKEWMETHOD);
    p.dropoutFront = sint(CCAP_KDI_DROPOUT);
    p.dropoutBack = sint(BackCopyId(CCAP_KDI_DROPOUT));
    p.emphasisFront = sint(CCAP_KDI_COLORENHANCE);
    p.emphasisBack = sint(BackCopyId(CCAP_KDI_COLORENHANCE));

    // Levels and tone.
    const bool prescanOn = sint(CCAP_KDI_PRESCAN) == 1;
    p.brightnessFront = ToneLevel(pool, ICAP_BRIGHTNESS);
    p.contrastFront = ToneLevel(pool, ICAP_CONTRAST);
    // Either switch gives the back both of its own levels. With the prescan setting at 1 the back
    // follows the front.
    const bool backLevels =
        (on(CCAP_KDIM_BACKBRIGHTNESSENABLED) || on(CCAP_KDIM_BACKCONTRASTENABLED)) && !prescanOn;
    p.brightnessBack = backLevels ? ToneLevel(pool, BackCopyId(ICAP_BRIGHTNESS)) : p.brightnessFront;
    p.contrastBack = backLevels ? ToneLevel(pool, BackCopyId(ICAP_CONTRAST)) : p.contrastFront;
    const bool customTone = sint(CCAP_KDIM_GAMMAMODE) != 0;
    // The tables then carry the tone, and the four plain levels are sent as 0.
    if (customTone) {
        const uint32_t method = GetCapUIntValue(pool, CCAP_KDIM_GAMMAMETHOD);
        FillGammaTables(pool, method, false, p.gammaTables);
        if (prescanOn)
            std::memcpy(p.gammaTables[4], p.gammaTables[0], 4 * kCurveSize);
        else
            FillGammaTables(pool, method >> kBackMethodShift, true, p.gammaTables + 4);
        p.brightnessFront = p.brightnessBack = p.contrastFront = p.contrastBack = 0;
    }
    p.textBrightness = sint(CCAP_KDI_TEXTENHANCE_BRIGHTNESS);
    p.textContrast = sint(CCAP_KDI_TEXTENHANCE_CONTRAST);
    p.reverseScanType = static_cast<uint8_t>(sint(CCAP_KDI_REVERSESCANTYPE));

    // Pixel kind and binarisation.
    const uint32_t pixelType = GetCapUIntValue(pool, ICAP_PIXELTYPE);
    const bool detect = on(CCAP_KDI_DETECTPAGETYPE);
    const int32_t bleedThrough = on(CCAP_KDI_BLEEDTHROUGH) ? (sint(CCAP_KDI_BLEEDTHROUGH) & 0xffff) |
                                                                 (sint(CCAP_KDI_BLEEDTHROUGH_THRESHOLD) << 16)
                                                           : 0;
    p.colorSaturation = static_cast<uint8_t>(sint(CCAP_KDI_COLORSATURATION));
    // Detection comes before the pixel type, which PrepareScan has set to RGB for it.
    // Bleed-through stays 0 in this branch.
    if (detect) {
        p.colorMode = kColorModeDetect;
        p.halftone = sint(CCAP_KDIM_DETECTPAGETYPE_BWMODE);
        p.colorDetectThreshold = sint(CCAP_KDI_DETECTPAGETYPE_THRESHOLD);
        p.colorDetectAmount = sint(CCAP_KDI_DETECTPAGETYPE_AMOUNT);
        const int32_t mode = sint(CCAP_KDI_DETECTPAGETYPE_MODE);
        p.colorDetectMode = mode == 1 ? 1 : mode == 2 ? 2 : 0;
        p.grayDetectThreshold = sint(CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD);
        p.grayDetectAmount = sint(CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT);
        if (mode != 1)
            p.colorSaturation = 0;
    } else if (pixelType == TWPT_GRAY || pixelType == TWPT_RGB) {
        p.colorMode = pixelType == TWPT_GRAY ? 1 : 2;
        p.bleedThrough = bleedThrough;
    } else {
        p.colorMode = 0;
        p.colorSaturation = 0;
        const bool textEnhance = on(CCAP_KDI_TEXTENHANCE);
        // Error diffusion comes before text enhancement when both are set. Even then, text
        // enhancement being on keeps bleed-through at 0.
        p.halftone = HalftoneIsErrorDiffusion(pool, ICAP_HALFTONES) ? kHalftoneErrorDiffusion
                     : textEnhance                                  ? kHalftoneTextEnhance
                                                                    : 0;
        if (!textEnhance)
            p.bleedThrough = bleedThrough;
    }
    // False under detection too, as the mode is then 128; the two filters for black-and-white
    // pages are sent as 0.
    const bool blackAndWhite = p.colorMode == 0;

    // The setting goes into the high half and the low half is 1: a setting of 3 gives 0x30001.
    p.edgeEmphasis = (sint(CCAP_KDI_EDGEEMPHASIS) << 16) + 1;
    // A setting of 1 gives 0, and 3 gives 0x20001.
    const int32_t moire = sint(CCAP_KDI_REDUCE_MOIRE);
    // The high half holds the setting less one; a stored value of any size
    // packs without overflow.
    p.reduceMoire = static_cast<int32_t>((static_cast<uint32_t>(moire) - 1u) << 16) + (moire != 1 ? 1 : 0);
    p.recognizeDirection = sint(CCAP_KDI_RECOGNIZE_DIRECTION);
    p.autoResolution = static_cast<uint8_t>(sint(CCAP_KDI_AUTORESOLUTION));
    p.removeShadow = static_cast<uint8_t>(sint(CCAP_KDI_REMOVESHADOW));
    p.removeShadowAction = static_cast<uint8_t>(sint(CCAP_KDIM_REMOVESHADOW_ACTION));
    p.rotateFeedingDirection = static_cast<uint8_t>(sint(CCAP_KDI_ROTATEFEEDINGDIRECTION));
    // Sent less one, so a setting of 1 gives 0, the same value as for other kinds of page.
    p.epubFilter = blackAndWhite ? sint(CCAP_KDI_EPUBFILTER) - 1 : 0;
    // Custom tone tables and photo mode are not sent together.
    p.photoMode = !blackAndWhite && !customTone ? static_cast<uint8_t>(sint(CCAP_KDI_PHOTOMODE)) : 0;
    p.trimming = static_cast<uint8_t>(sint(CCAP_KDIM_TRIMMING));
    p.skewDetect = static_cast<uint8_t>(sint(CCAP_KDI_SKEWDETECT));
    // The ignored range and the retry belong to the ultrasonic check and stay 0 without it.
    if (p.doubleFeedByUltrasonic != 0) {
        p.doubleFeedIgnoreStart = sint(CCAP_KDI_DFDINDIFFERENT_START_POSOFY);
        p.doubleFeedIgnoreEnd = sint(CCAP_KDI_DFDINDIFFERENT_END_POSOFY);
        p.separationRetry = static_cast<uint8_t>(sint(CCAP_KDI_SEPARATIONRETRY));
    }
    p.nonSeparationFeed = static_cast<uint8_t>(sint(CCAP_KDI_NONSEPARATIONFEED));
    p.thinPaper = static_cast<uint8_t>(sint(CCAP_KDI_THINPAPER));
    p.binIPFilter = blackAndWhite ? sint(CCAP_KDI_BINIPFILTER) : 0;
    *out = p;
}

} // namespace qxds
