/*
 * Gathers the page, the user's settings and the stage record into one request, runs the combined
 * colour mode test and turns its answer into a verdict. setInfo must succeed before IP, because
 * the settings are read through a pointer it stores.
 */
#include "analysis/DetectColorOrGray.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <new>

namespace Kdi::Rasto {
namespace {

// Below 300 dpi the page is cleaned of fringes and halftone noise and
// reduced to a quarter of its resolution.
constexpr int32_t kCleanupBelow = 300;
constexpr uint32_t kLowResolutionFlags = kColorFlagQuarter | kColorFlagPairCheck | kColorFlagCleanup;
constexpr int32_t kPresetTableMode = 2;
constexpr int32_t kGivenTableMode = 3;

// The set of modes the test may choose from, as a bit mask; an unknown mode gives an empty set.
uint32_t candidatesOf(uint32_t mode) {
    switch (mode) {
    case 0:
        return kModeColor | kModeGray | kModeBlackWhite;
    case 1:
        return kModeColor | kModeGray;
    case 2:
        return kModeColor | kModeBlackWhite;
    default:
        return 0;
    }
}

} // namespace

// The codes are unsigned, so the negative ones are matched through casts.
int CDetectColorOrGray::ResultOf(uint32_t code) {
    switch (code) {
    case 0:
        return kIPDone;
    case uint32_t(-1):
    case uint32_t(-3):
    case uint32_t(-4):
    case uint32_t(-5):
    case uint32_t(-6):
    case uint32_t(-7):
    case kGrayBadArgument:
        return kIPBadParameter;
    case uint32_t(-2):
    case kGrayNoMemory:
        return kIPOutOfMemory;
    default:
        return kIPWrongState;
    }
}

int CDetectColorOrGray::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagDETECTCOLORORGRAYSTAGEINFO*>(info);
    if (record == nullptr || record->ulSize != kDetectColorOrGrayStageInfoSize ||
        record->pDetectColorOrGrayInfo == nullptr)
        return kIPBadParameter;
    // The record is copied but the settings, builder and result it points to are not, so they must
    // outlive the calls to IP. A rejected record leaves the earlier one in place.
    m_info = *record;
    return kIPDone;
}

int CDetectColorOrGray::IP(CImg& image) {
    try {
        return DetectColorOrGray(image, kColorPhasePage);
    } catch (const std::bad_alloc&) {
        // The exception skips the normal write of the verdict, so colour is stored here; otherwise
        // the caller would read an old value.
        if (m_info.pResult != nullptr)
            *m_info.pResult = kVerdictColor;
        return kIPOutOfMemory;
    }
}

tagDETECT_COLOR_INFO CDetectColorOrGray::ColorRecord(const tagKDIIMAGEINFO& image,
                                                     const tagDETECTCOLORORGRAYINFO& settings, int32_t phase,
                                                     ColorOrGrayThresholdBuilder* builder) {
    tagDETECT_COLOR_INFO colour{};
    colour.ulSize = kDetectColorInfoSize;
    colour.lPhase = phase;
    colour.lWidth = image.lWidth;
    colour.lHeight = image.lHeight;
    colour.lXResolution = image.lXResolution;
    colour.lYResolution = image.lYResolution;
    colour.lMode = kPresetTableMode;
    colour.lTableKind = settings.lSensitivityOfAutoColor;
    colour.lLevel = int32_t(settings.ulIntensityOfAutoColor);
    colour.ulFlags = image.lYResolution < kCleanupBelow ? kLowResolutionFlags : 0;
    colour.lAreaHeight = settings.lLength;
    // The builder writes straight into the record. Without a builder, or when it refuses its
    // sensitivity, the mode stays at the preset table and the threshold bytes stay zero.
    if (builder != nullptr && builder->BuildThreshold(colour.btThreshold, 256))
        colour.lMode = kGivenTableMode;
    return colour;
}

tagDETECT_GRAY_INFO CDetectColorOrGray::GrayRecord(const tagKDIIMAGEINFO& image) const {
    tagDETECT_GRAY_INFO gray{};
    gray.ulSize = kDetectGrayInfoSize;
    gray.btBinarizeThreshold = m_info.ucBinarizeThreshold;
    gray.btWhiteThreshold = m_info.ucWhiteThreshold;
    gray.btGrayThreshold1 = m_info.ucLowerGrayThreshold;
    gray.btGrayThreshold2 = m_info.ucHigherGrayThreshold;
    gray.lLevel = m_info.reserved[2];
    gray.lAreaHeight = settings().lLength;
    // Leave out 2 mm at each side, where the paper edge shades the page.
    gray.lLeftMargin = gray.lRightMargin = int32_t(int64_t(image.lXResolution) * 20 / 254);
    return gray;
}

int CDetectColorOrGray::DetectColorOrGray(CImg& page, int32_t phase) {
    tagKDIIMAGEINFO image = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(page));
    tagDETECT_COLOR_INFO colour = ColorRecord(image, settings(), phase, builder());
    tagDETECT_GRAY_INFO gray = GrayRecord(image);
    // The request only points at the two records, which therefore have to live until the test
    // returns.
    tagDETECT_COLOR_MODE_INFO mode{kDetectColorModeInfoSize, candidatesOf(settings().Mode), 0, &colour,
                                   &gray};
    const int result = ResultOf(DetectColorMode(&image, &mode));
    // Colour is the starting value, and only a successful test with a gray or black-and-white
    // answer replaces it. A failure or an unexpected answer thus keeps the page in colour.
    int32_t verdict = kVerdictColor;
    if (result == kIPDone && mode.ulResult == kModeGray)
        verdict = kVerdictGray;
    else if (result == kIPDone && mode.ulResult == kModeBlackWhite)
        verdict = kVerdictBlackWhite;
    // The verdict is written on failure as well, so the caller must look at the returned code to
    // tell a measured colour page from a failed test.
    if (m_info.pResult != nullptr)
        *m_info.pResult = verdict;
    return result;
}

} // namespace Kdi::Rasto
