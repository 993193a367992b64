/*
 * Translates the scan parameters and page context into the records the image library takes for one
 * page. Build first works out the raw input and wanted output sizes, then fills the filter
 * settings common to both sides, copies them per side and adjusts each copy, and finally assembles
 * the simplex record and, for two sides, the duplex one. The settings are linked by pointers to
 * records kept in the object, so it must stay in place while the library uses them, and another
 * Build overwrites them.
 */
#include "PageRecords.h"

#include <cstring>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

constexpr uint32_t kSmallRecordSize = 8;
constexpr uint32_t kEraseBackThreshold = 30;
constexpr int32_t kTextDirectionLanguage = 3;
constexpr int32_t kNeutralTone = 128;
constexpr double kMillimetresPerInch = 25.4;
// Pages without a measured margin keep 10 mm above and below for corner detection.
constexpr double kDefaultMarginMm = 10;

// Dropout and emphasis colours 1 to 3 name a channel; anything else is none.
uint32_t ChannelColor(int32_t colour) {
    return colour >= 1 && colour <= 3 ? static_cast<uint32_t>(colour) : 0;
}

Kdi::tagIMAGEINFO Record(int32_t x, int32_t y, int32_t width, int32_t height, int32_t bps, int32_t spp,
                         uint32_t order, int32_t xres, int32_t yres) {
    // Value initialisation zeroes the fields not set below.
    Kdi::tagIMAGEINFO i{};
    i.ulSize = Kdi::kImageInfoSize;
    i.lXpos = x;
    i.lYpos = y;
    i.lWidth = width;
    i.lHeight = height;
    i.lBps = bps;
    i.lSpp = spp;
    i.ulRGBOrder = order;
    i.lXResolution = xres;
    i.lYResolution = yres;
    return i;
}

void CopyImage(const CImg* from, CImg& to) {
    // A missing or empty source leaves the target image as it was.
    if (from != nullptr && !from->isNull()) {
        to = *from;
    }
}

} // namespace

// True when the scanner's own brightness and contrast suffice: all four values are set and none of
// the listed page functions is in use. One zero value is enough to make Build set up tone tables
// and sRGB conversion in software, unless a preview is kept.
bool UsesHardwareTone(const tagScanParam& p) {
    return p.brightnessFront != 0 && p.brightnessBack != 0 && p.contrastFront != 0 && p.contrastBack != 0 &&
           p.colorMode != 0x80 && p.prescanScan == 0 && p.detectPageSize == 0 && p.deskew == 0 &&
           Low16(p.bleedThrough) == 0;
}

// Converts 1/1200 inch to pixels, rounding down and turning negative lengths into 0: 10200 at 300
// dpi gives 2550.
int32_t ToPixels(double length1200, int32_t resolution) {
    const double v = length1200 * resolution / 1200;
    return v > 0 ? static_cast<int32_t>(v) : 0;
}

void SPageRecords::Build(const tagScanParam& p, const SPageContext& c, bool twoSides) {
    const bool colourScan = p.scanColorMode == 2;
    const int32_t res = p.resolution;
    const int32_t yres = p.scanYResolution;
    const bool shadowOrTurn = p.removeShadow != 0 || p.rotateFeedingDirection != 0;
    const bool bleed = Low16(p.bleedThrough) != 0;
    const bool software = !UsesHardwareTone(p);
    const bool keep = !c.protectImages; // a kept preview leaves the finishing stages out

    // The raw scan: one side's width of the full sensor.
    const int32_t rawWidth =
        static_cast<int32_t>(static_cast<int64_t>(c.maxWidth) * p.scanXResolution / 1200);
    int32_t rawHeight = p.scanLines;
    if (p.detectPageSize != 0 || shadowOrTurn) {
        // The two margins are added before the conversion, so rounding happens once: 118 and 118
        // at 300 dpi give 59 lines, where separate conversions would give 29 + 29 = 58.
        rawHeight += ToPixels(static_cast<double>(c.pageInfo3[1]) + c.pageInfo3[3], yres);
    }
    const Kdi::tagIMAGEINFO input =
        Record(0, 0, rawWidth, rawHeight, 8, colourScan ? 3 : 1, Kdi::kOrderJpeg, p.scanXResolution, yres);

    // The page wanted.
    int32_t outX = ToPixels(p.left, res);
    // The raw image starts with the extra margin in these modes, so the page begins below it. In
    // the other modes p.top plays no part here.
    int32_t outY = shadowOrTurn ? ToPixels(c.pageInfo3[1], res) + ToPixels(p.top, res) : 0;
    int32_t outWidth = ToPixels(p.width, res);
    int32_t outHeight = p.pageHeight;
    if (p.detectPageSize != 0) {
        // Page size detection needs the whole usable sensor area in place of the requested one.
        // With maxWidth 10400 and 100 dummy pixels, 10200 units remain, or 2550 pixels at 300 dpi.
        outWidth = ToPixels(static_cast<double>(c.maxWidth) - 2.0 * c.dummyPixels600, res);
        outX = 0;
        outHeight = ToPixels(c.maxLength, res);
    }
    // Modes other than 1 and 2 get one bit per pixel; this includes 0x80, where the library is
    // also given the colour detection record.
    const int32_t outBps = p.colorMode == 1 || p.colorMode == 2 ? 8 : 1;
    const int32_t outSpp = p.colorMode == 2 ? 3 : 1;
    const Kdi::tagIMAGEINFO output = Record(outX, outY, outWidth, outHeight, outBps, outSpp, 0, res, res);

    // Settings shared by both sides.
    tagNORMALFILTERINFO n{};
    n.ulSize = kNormalFilterInfoSize80;
    n.bReduceMoire = Low16(p.reduceMoire) != 0;
    if (p.colorMode == 0x80) {
        detect = {kDetectColorOrGrayInfoSize,
                  p.colorDetectThreshold,
                  static_cast<uint32_t>(p.colorDetectAmount),
                  p.colorDetectMode,
                  0,
                  0,
                  0,
                  p.grayDetectThreshold,
                  static_cast<uint32_t>(p.grayDetectAmount)};
        n.pDetectColorOrGrayInfo = &detect;
    }
    if (bleed) {
        eraseBack = {kEraseBackPageInfoSize, static_cast<uint32_t>(High16(p.bleedThrough)),
                     kEraseBackThreshold};
        n.pEraseBackPageInfo = &eraseBack;
    }
    if (Low16(p.edgeEmphasis) != 0 && keep) {
        edge = {kSmallRecordSize, static_cast<uint32_t>(High16(p.edgeEmphasis))};
        n.pEmphasisEdgeInfo = &edge;
    }
    n.bAutoSize = p.detectPageSize;
    n.bSkewCorrection = p.deskew;
    if (p.dataOrientation != 1 && keep) {
        // Orientation 2 gives 90 degrees, 3 gives 180 and 4 gives 270; orientation 1 would give 0
        // and gets no record.
        rotation = {kSmallRecordSize, p.dataOrientation * 90 - 90};
        n.pRotate90xInfo = &rotation;
    }
    // The library's one-bit pages have set bits for black; only those are turned
    // round for the host, whose black is 0.  Gray and colour pages stay as they are.
    n.bInverse = outBps == 1 && p.reverseScanType == 0;
    n.bDetectResolution = p.autoResolution;
    n.bColorSaturation = keep ? p.colorSaturation : 0;
    if (p.epubFilter != 0 && keep) {
        epub = {kSmallRecordSize, static_cast<uint32_t>(p.epubFilter)};
        n.pEPubFilterInfo = &epub;
    }
    if (p.deskew != 0) {
        skew = {kSmallRecordSize, static_cast<uint32_t>(p.skewMethod)};
        n.pSkewCorrectionInfo = &skew;
    }
    n.bPhotoMode = keep ? p.photoMode : 0;
    if (p.binIPFilter != 0 && keep) {
        // A value outside 1 to 3 still attaches the record, with 0 in it.
        binIP = {kSmallRecordSize,
                 p.binIPFilter >= 1 && p.binIPFilter <= 3 ? static_cast<uint32_t>(p.binIPFilter) : 0};
        n.pBinIPFilterInfo = &binIP;
    }
    if (software && keep) {
        srgb = {};
        srgb.ulSize = kSRGBConversionInfoSize;
    }

    tagSPECIALFILTERINFO special{};
    special.ulSize = kSpecialFilterInfoSize;
    if (software && keep) {
        special.pSRGBConversionInfo = &srgb;
    }
    if (p.rotateFeedingDirection != 0) {
        feeding = {kFeedingDirectionInfoSize, kFeedingTurned, ToPixels(c.pageInfo1, yres),
                   ToPixels(c.pageInfo3[1], yres), ToPixels(c.pageInfo3[3], yres)};
        special.pFeedingDirectionInfo = &feeding;
    }
    // removeShadow alone already enlarges the raw height and moves the output down; the removal
    // record needs the action set too.
    if (p.removeShadow != 0 && p.removeShadowAction != 0) {
        shadow = {kShadowAreaInfoSize, ToPixels(c.pageInfo1, yres), ToPixels(c.pageInfo3[1], yres),
                  ToPixels(c.pageInfo3[3], yres)};
        special.pRemoveShadowInfo = &shadow;
    }

    // Both copies point to the same shared records. The loop may redirect or clear a side's
    // pointers, but must not change a shared record, since that would alter the other side as
    // well.
    tagNORMALFILTERINFO sides[2] = {n, n};
    tagSPECIALFILTERINFO specials[2] = {special, special};
    for (int s = 0; s < 2; ++s) {
        SPageSide& r = side[s];
        tagNORMALFILTERINFO& sn = sides[s];
        const int32_t brightness = s == 0 ? p.brightnessFront : p.brightnessBack;
        const int32_t contrast = s == 0 ? p.contrastFront : p.contrastBack;
        if (outSpp == 1 && bleed) {
            r.dropout = {};
            r.dropout.ulSize = kColorChannelInfoSize;
            r.dropout.ulColor = ChannelColor(s == 0 ? p.dropoutFront : p.dropoutBack);
            r.emphasis = {};
            r.emphasis.ulSize = kColorChannelInfoSize;
            r.emphasis.ulColor = ChannelColor(s == 0 ? p.emphasisFront : p.emphasisBack);
            sn.pDropOutColorInfo = &r.dropout;
            sn.pEmphasisColorInfo = &r.emphasis;
        }
        if (software && keep) {
            r.tone.ulSize = kGRCInfoSize;
            r.tone.ucBrightness = static_cast<uint8_t>(brightness);
            r.tone.ucContrast = ContrastValue(contrast);
            // Each side owns four tables of 256 bytes in the order gray, red, green, blue: the
            // front uses 0 to 3, the back 4 to 7.
            std::memcpy(r.tone.ucGrayTable, p.gammaTables[4 * s + 0], 256);
            std::memcpy(r.tone.ucRedTable, p.gammaTables[4 * s + 1], 256);
            std::memcpy(r.tone.ucGreenTable, p.gammaTables[4 * s + 2], 256);
            std::memcpy(r.tone.ucBlueTable, p.gammaTables[4 * s + 3], 256);
            sn.pGRCInfo = &r.tone;
        }
        if (p.recognizeDirection != 0 && keep) {
            r.direction = {kTextImageDirectionInfoSize, kTextDirectionLanguage, 0, 0, 0.0};
            sn.pTextImageDirectionInfo = &r.direction;
            // Direction recognition takes the place of the fixed rotation, so the two are not
            // requested together.
            sn.pRotate90xInfo = nullptr;
        }
        if (outBps == 1 || p.colorMode == 0x80) {
            // A brightness or contrast of 0 means unset and becomes the neutral 128.
            r.binary = {kGrayToBinaryInfoSize, 0,
                        static_cast<uint32_t>(brightness != 0 ? brightness : kNeutralTone),
                        contrast != 0 ? ContrastValue(contrast) : static_cast<uint32_t>(kNeutralTone)};
            if (p.halftone == 1) {
                r.binary.Method = 1;
            } else if (p.halftone == 2) {
                // This halftone takes its own text brightness and contrast, and drops edge
                // emphasis and background erasing for the side. The tone test below reads the
                // front's values on both passes, so both sides lose their tone record together.
                r.binary.Method = 8;
                r.binary.ulBrightness = static_cast<uint32_t>(p.textBrightness);
                r.binary.ulContrast = static_cast<uint32_t>(p.textContrast);
                sn.pEmphasisEdgeInfo = nullptr;
                sn.pEraseBackPageInfo = nullptr;
                if (p.colorMode != 0x80 && (p.brightnessFront != 0 || p.contrastFront != 0)) {
                    sn.pGRCInfo = nullptr;
                }
            }
            sn.pGrayToBinaryInfo = &r.binary;
        }
        if (Low16(p.blankSkip) != 0) {
            r.blank = {kBlankPageInfoSize, High16(p.blankSkip), 0};
            sn.pBlankPageInfo = &r.blank;
        }

        // Shading images come in pairs, black before white: 0 and 1 for the front, 2 and 3 for the
        // back.
        CopyImage(c.shading[2 * s + 1], r.shading.imgWhite);
        CopyImage(c.shading[2 * s], r.shading.imgBlack);
        specials[s].pShadingInfo = &r.shading;
        if (p.detectPageSize != 0 || p.deskew != 0) {
            tagDETECT4POINTSINFO& d = r.corners;
            d = {};
            d.ulSize = kDetect4PointsInfoSize;
            d.Size.y = ToPixels(c.pageInfo1, yres);
            if (p.detectPageSize != 0) {
                d.lTopMargin = ToPixels(c.pageInfo3[1], yres);
                d.lBottomMargin = ToPixels(c.pageInfo3[3], yres);
            } else {
                // At 300 lines per inch, 10 mm is 300 * 10 / 25.4 = 118.1, cut to 118.
                d.lTopMargin = d.lBottomMargin =
                    static_cast<int32_t>(yres * kDefaultMarginMm / kMillimetresPerInch);
            }
            if (p.detectPageSize != 0 && p.trimming != 0) {
                // Trims 1 mm from each edge, 11 pixels at 300 dpi. Top and bottom follow the
                // vertical resolution, left and right the horizontal one, as the two can differ.
                d.lTrimTop = d.lTrimBottom = static_cast<int32_t>(yres / kMillimetresPerInch);
                d.lTrimLeft = d.lTrimRight = static_cast<int32_t>(p.scanXResolution / kMillimetresPerInch);
            }
            specials[s].pDetect4PointsInfo = &d;
        }
    }
    // The back's tone goes only where the front has one.
    if (sides[0].pGRCInfo == nullptr) {
        sides[1].pGRCInfo = nullptr;
    }

    // The side settings are copied by value, so this must follow the last change to them. The
    // simplex record is filled for two-sided pages too, while a one-sided Build leaves duplex
    // untouched.
    simplex = {};
    simplex.ulSize = kFilterSimplexInfoSize;
    simplex.InputImageInfo = input;
    simplex.OutputImageInfo = output;
    simplex.NormalFilterInfo = sides[0];
    simplex.SpecialFilterInfo = specials[0];
    if (twoSides) {
        duplex = {};
        duplex.ulSize = kFilterDuplexInfoSize;
        duplex.InputImageInfo = input;
        duplex.OutputImageInfo = output;
        duplex.FrontNormalFilterInfo = sides[0];
        duplex.BackNormalFilterInfo = sides[1];
        duplex.bFolio = p.foldLargeSize;
        duplex.FrontSpecialFilterInfo = specials[0];
        duplex.BackSpecialFilterInfo = specials[1];
    }
}
