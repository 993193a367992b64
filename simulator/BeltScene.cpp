/*
 * Draws a turned sheet on a belt as gray or RGB rows and computes the geometry that goes with the
 * picture. Callers work in millimetres: scanAround sets the sheet's centre and sizes the scan, and
 * sheetCorners and the renderer then apply the same turn, so the corners agree with the pixels.
 * renderOver does the drawing, mapping each pixel centre back into the sheet's own frame and
 * blending artwork, shadow and ground by coverage. A carrier sheet is three such passes, each over
 * the rows of the one before. The backOf functions and backLook derive the inputs of the second
 * side from those of the first.
 */
#include "BeltScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "PageArtwork.h"

namespace qxsim {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kArtUnitsPerMm = 1200.0 / kMmPerInch;
// Level of plain paper in the artwork.
constexpr double kArtPaper = 250;
// Beyond this many fall-off lengths a shadow is too faint to matter.
constexpr double kShadowReach = 8;
// Periods (mm) of the slow variation across the belt.
constexpr double kStreakPeriod = 23.0;
constexpr double kFineStreakPeriod = 7.3;

// Small deterministic generator of the noise.
struct Noise {
    // Must not be zero: the shifts and XORs in next() would then give zero for ever. The constant
    // added in the constructor keeps seed 0 from starting there.
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // About normally distributed, standard deviation 1: the sum of four
    // uniform values.
    double gauss() {
        // One draw supplies all four 16-bit values. Their scaled sum less 2 has variance 4/12, so
        // the factor, the square root of 3, brings the deviation to 1. Results stay within about
        // 3.46 either way.
        const uint64_t r = next();
        const double sum = double(r & 0xFFFF) + double((r >> 16) & 0xFFFF) + double((r >> 32) & 0xFFFF) +
                           double((r >> 48) & 0xFFFF);
        return (sum / 65536.0 - 2.0) * 1.7320508075688772;
    }
};

// Cosine and sine of a turn, computed once and reused for every pixel. As y grows downwards,
// positive degrees turn clockwise.
struct Turn {
    double c, s;
    explicit Turn(double degrees)
        : c(std::cos(degrees * std::numbers::pi / 180)), s(std::sin(degrees * std::numbers::pi / 180)) {}
};

uint8_t level(double v) {
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Fraction of a pixel inside an edge, from the distance of its centre to the
// edge (positive inside) and the pixel's extent across the edge.
double coverage(double inside, double extent) {
    // A centre exactly on the edge gives 0.5, and one half an extent inside gives 1. The extent
    // must be above zero.
    return std::clamp(0.5 + inside / extent, 0.0, 1.0);
}

// Darkening of the belt at a distance beyond an edge, tapered off beyond the
// edge's ends (along is the distance inside the edge's span, negative beyond).
double shadow(double depth, double core, double falloff, double beyond, double along) {
    // Pixels in the core, or inside the sheet where beyond is negative, get the full depth. With
    // depth 40, core 0.05 and fall-off 0.2, a point 0.25 mm out has past = 0.2 and is darkened by
    // 40/e, about 14.7.
    const double past = std::max(beyond - core, 0.0);
    if (depth <= 0 || falloff <= 0 || past > kShadowReach * falloff)
        return 0;
    const double taper = std::clamp(1 + along / falloff, 0.0, 1.0);
    return depth * std::exp(-past / falloff) * taper;
}

} // namespace

SheetCorners sheetCorners(const SheetOnBelt& sheet, const BeltScan& scan) {
    const Turn t(sheet.skewDegrees);
    const double hw = sheet.widthMm / 2, hl = sheet.lengthMm / 2;
    const auto at = [&](double u, double v) {
        const double x = sheet.centreXMm + t.c * u - t.s * v;
        const double y = sheet.centreYMm + t.s * u + t.c * v;
        return ScenePoint{x * scan.xdpi / kMmPerInch, y * scan.ydpi / kMmPerInch};
    };
    return {at(-hw, -hl), at(hw, -hl), at(-hw, hl), at(hw, hl)};
}

BeltScan scanAround(SheetOnBelt& sheet, double leftMm, double topMm, double rightMm, double bottomMm,
                    int xdpi, int ydpi, int components) {
    const Turn t(sheet.skewDegrees);
    // Half the width and height of the upright box around the turned sheet. The sheet's size and
    // skew must be set before the call; its centre is overwritten.
    const double hx = sheet.widthMm / 2 * std::abs(t.c) + sheet.lengthMm / 2 * std::abs(t.s);
    const double hy = sheet.widthMm / 2 * std::abs(t.s) + sheet.lengthMm / 2 * std::abs(t.c);
    sheet.centreXMm = leftMm + hx;
    sheet.centreYMm = topMm + hy;
    BeltScan scan;
    scan.xdpi = xdpi;
    scan.ydpi = ydpi;
    scan.components = components;
    // Rounded up so the right margin is never cut: 10 + 210 + 10 mm at 300 dpi is 2716.5, hence
    // 2717 pixels.
    scan.width = int(std::ceil((leftMm + 2 * hx + rightMm) * xdpi / kMmPerInch));
    scan.lines = int(std::ceil((topMm + 2 * hy + bottomMm) * ydpi / kMmPerInch));
    return scan;
}

std::vector<uint8_t> renderOnBelt(const SheetOnBelt& sheet, const BeltLook& look, const BeltScan& scan) {
    return renderOver(sheet, look, scan, nullptr);
}

std::vector<uint8_t> renderOver(const SheetOnBelt& sheet, const BeltLook& look, const BeltScan& scan,
                                const std::vector<uint8_t>* under) {
    if (scan.width <= 0 || scan.lines <= 0 || scan.xdpi <= 0 || scan.ydpi <= 0 ||
        (scan.components != 1 && scan.components != 3) || sheet.widthMm <= 0 || sheet.lengthMm <= 0)
        return {};
    const size_t samples = size_t(scan.width) * size_t(scan.lines) * size_t(scan.components);
    if (under != nullptr && under->size() != samples)
        return {};
    const PageArtwork art(sheet.content, uint32_t(sheet.widthMm * kArtUnitsPerMm),
                          uint32_t(sheet.lengthMm * kArtUnitsPerMm), sheet.seed);
    const Turn t(sheet.skewDegrees);
    const double w = sheet.widthMm, l = sheet.lengthMm;
    const double px = kMmPerInch / scan.xdpi, py = kMmPerInch / scan.ydpi;
    // Extent of a pixel across the upper and lower edges and across the sides.
    const double acrossEnds = std::abs(t.s) * px + std::abs(t.c) * py;
    // Swaps the roles of the pixel's two sides against acrossEnds, so edges stay about one pixel
    // soft at different xdpi and ydpi.
    const double acrossSides = std::abs(t.c) * px + std::abs(t.s) * py;
    const double paper = look.beltLevel + look.paperAboveBelt;

    Noise noise(look.seed);
    // Phases from 0 to 6.282, about one full turn. They are drawn even when under is given, so the
    // pixel noise starts at the same place in the sequence.
    const double phase1 = double(noise.next() % 6283) / 1000.0, phase2 = double(noise.next() % 6283) / 1000.0;
    std::vector<double> belt(size_t(scan.width));
    for (int i = 0; i < scan.width; ++i) {
        const double x = (i + 0.5) * px;
        belt[size_t(i)] =
            look.beltLevel +
            look.beltStreaks * (0.7 * std::sin(2 * std::numbers::pi * x / kStreakPeriod + phase1) +
                                0.3 * std::sin(2 * std::numbers::pi * x / kFineStreakPeriod + phase2));
    }

    // A buffer of its own, with under only read, so a caller may assign the result back to the
    // vector it passed in.
    std::vector<uint8_t> out(size_t(scan.width) * size_t(scan.lines) * size_t(scan.components));
    uint8_t* p = out.data();
    for (int j = 0; j < scan.lines; ++j) {
        const double dy = (j + 0.5) * py - sheet.centreYMm;
        const double dx0 = 0.5 * px - sheet.centreXMm;
        // The inverse turn: u and v are millimetres from the sheet's left and upper edges.
        // Stepping one pixel right adds c * px to u and takes s * px from v, and starting afresh
        // on each line keeps rounding from building up.
        double u = t.c * dx0 + t.s * dy + w / 2, v = -t.s * dx0 + t.c * dy + l / 2;
        for (int i = 0; i < scan.width; ++i, u += t.c * px, v -= t.s * px) {
            const double cover = coverage(v, acrossEnds) * coverage(l - v, acrossEnds) *
                                 coverage(u, acrossSides) * coverage(w - u, acrossSides);
            const double along = std::min(u, w - u);
            // Positive only within the shadowed share of the edge: for w = 210 and shares 0.2 to
            // 0.6 it is the smaller of u - 42 and 126 - u.
            const double leadAlong = std::min(u - look.leadShadowFrom * w, look.leadShadowTo * w - u);
            const double darken =
                v < l / 2
                    ? shadow(look.leadShadowDepth, look.leadShadowCoreMm, look.leadShadowMm, -v, leadAlong)
                    : shadow(look.trailShadowDepth, look.trailShadowCoreMm, look.trailShadowMm, v - l, along);
            // Drawn once for every pixel, covered or not, so the noise at a pixel depends on the
            // seed and its position, not on where the sheet lies. All components share it, which
            // keeps the grain neutral in colour.
            const double grain = noise.gauss();
            // Over an earlier rendering the ground is what that shows, with
            // its own noise.
            const size_t at = size_t(p - out.data());
            const auto ground = [&](int k) {
                return under != nullptr ? double((*under)[at + size_t(k)]) - darken
                                        : belt[size_t(i)] - darken + look.beltNoise * grain;
            };
            if (cover <= 0) {
                for (int k = 0; k < scan.components; ++k)
                    *p++ = level(ground(k));
                continue;
            }
            // An edge pixel can be partly covered while its centre lies outside the sheet, so the
            // sample is pulled back to the edge.
            const Rgb ink =
                art.at(std::clamp(u, 0.0, w) * kArtUnitsPerMm, std::clamp(v, 0.0, l) * kArtUnitsPerMm);
            const double paperGrain = look.paperNoise * grain;
            if (scan.components == 3) {
                for (int k = 0; k < 3; ++k) {
                    // Scales the artwork so that its paper level of 250 lands on paper; with
                    // blackBackgroundLook that is 18 + 222 = 240, and an ink of 30 becomes 28.8.
                    const double sheetLevel = ink[size_t(k)] * paper / kArtPaper + paperGrain;
                    *p++ = level(cover * sheetLevel + (1 - cover) * ground(k));
                }
            } else {
                const double gray = (299 * ink[0] + 587 * ink[1] + 114 * ink[2]) / 1000.0;
                *p++ = level(cover * (gray * paper / kArtPaper + paperGrain) + (1 - cover) * ground(0));
            }
        }
    }
    return out;
}

SheetOnBelt backOf(const SheetOnBelt& front, const BeltScan& scan, int offsetLines, SheetContent content) {
    SheetOnBelt back = front;
    // Mirrors the centre across the scan's width in millimetres. The skew changes sign for the
    // same reason.
    back.centreXMm = scan.width * kMmPerInch / scan.xdpi - front.centreXMm;
    back.centreYMm = front.centreYMm + offsetLines * kMmPerInch / scan.ydpi;
    back.skewDegrees = -front.skewDegrees;
    back.content = content;
    back.seed = front.seed + 1;
    return back;
}

BeltLook backLook(const BeltLook& front) {
    BeltLook back = front;
    back.leadShadowDepth = front.trailShadowDepth;
    back.leadShadowCoreMm = front.trailShadowCoreMm;
    back.leadShadowMm = front.trailShadowMm;
    back.trailShadowDepth = front.leadShadowDepth;
    back.trailShadowCoreMm = front.leadShadowCoreMm;
    back.trailShadowMm = front.leadShadowMm;
    // Only the lead shadow falls along part of its edge.
    back.leadShadowFrom = 0;
    back.leadShadowTo = 1;
    back.seed = front.seed + 1;
    return back;
}

int sensorOffsetLines(int ydpi) {
    // Sensor distance in micrometres, truncated as the scanner's software does.
    constexpr int kSensorDistanceUm = -8500;
    // Integer division truncates towards zero: 600 dpi gives -200, not -201.
    return ydpi * kSensorDistanceUm / 25400;
}

BeltLook blackBackgroundLook() {
    BeltLook look;
    look.beltLevel = 18;
    look.beltNoise = 2;
    look.beltStreaks = 1;
    look.paperAboveBelt = 222;
    look.leadShadowDepth = 0;
    look.trailShadowDepth = 0;
    return look;
}

CarrierSheet carrierAround(const SheetOnBelt& document, double folderWidthMm, double folderLengthMm,
                           double documentLeftMm, double documentTopMm) {
    CarrierSheet c;
    c.document = document;
    c.folder = document;
    c.folder.widthMm = folderWidthMm;
    c.folder.lengthMm = folderLengthMm;
    c.folder.content = SheetContent::Blank;
    // The folder's centre, seen from the document's centre in its own turned frame.
    const double du = folderWidthMm / 2 - documentLeftMm - document.widthMm / 2;
    const double dv = folderLengthMm / 2 - documentTopMm - document.lengthMm / 2;
    const Turn t(document.skewDegrees);
    c.folder.centreXMm = document.centreXMm + t.c * du - t.s * dv;
    c.folder.centreYMm = document.centreYMm + t.s * du + t.c * dv;
    return c;
}

std::vector<uint8_t> renderCarrierOnBelt(const CarrierSheet& carrier, const BeltLook& look,
                                         const BeltScan& scan) {
    BeltLook clear = look;
    clear.paperAboveBelt = carrier.clearAboveBelt;
    clear.paperNoise = look.beltNoise;
    std::vector<uint8_t> rows = renderOnBelt(carrier.folder, clear, scan);
    if (rows.empty())
        return rows;
    // The belt: a strip along the folder's leading edge, no shadow of its own.
    SheetOnBelt belt = carrier.folder;
    const Turn t(belt.skewDegrees);
    // Distance from the folder's centre to the strip's: (310 - 12) / 2 = 149 mm. It is applied
    // along the turned length axis, so the strip's leading edge coincides with the folder's at any
    // skew.
    const double back = (carrier.folder.lengthMm - carrier.beltMm) / 2;
    belt.lengthMm = carrier.beltMm;
    belt.centreXMm += t.s * back;
    belt.centreYMm -= t.c * back;
    belt.content = SheetContent::Blank;
    BeltLook black = look;
    // With the base at zero, paperAboveBelt alone sets the strip's level. The ground around it
    // comes from rows, not from this look.
    black.beltLevel = 0;
    black.paperAboveBelt = carrier.beltLevel;
    black.leadShadowDepth = black.trailShadowDepth = 0;
    // An empty result, as for a beltMm of zero, fails the size check of the next pass, so the
    // whole rendering comes back empty.
    rows = renderOver(belt, black, scan, &rows);
    BeltLook inside = look;
    inside.leadShadowDepth *= carrier.documentShadow;
    inside.trailShadowDepth *= carrier.documentShadow;
    // Another seed, so that the document's grain does not repeat that of the folder and belt
    // beneath it.
    inside.seed = look.seed + 7;
    return renderOver(carrier.document, inside, scan, &rows);
}

CarrierSheet backOf(const CarrierSheet& front, const BeltScan& scan, int offsetLines) {
    CarrierSheet back = front;
    // Folder and document go through the same mirroring and offset, so they keep their places
    // relative to each other. The document's back is Text whatever its front shows.
    back.folder = backOf(front.folder, scan, offsetLines, SheetContent::Blank);
    back.document = backOf(front.document, scan, offsetLines, SheetContent::Text);
    return back;
}

} // namespace qxsim
