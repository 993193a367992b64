#include "BeltScene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "PageArtwork.h"

namespace qxsim {
namespace {

constexpr double kPi = 3.14159265358979323846;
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
        const uint64_t r = next();
        const double sum = double(r & 0xFFFF) + double((r >> 16) & 0xFFFF) + double((r >> 32) & 0xFFFF) +
                           double((r >> 48) & 0xFFFF);
        return (sum / 65536.0 - 2.0) * 1.7320508075688772;
    }
};

struct Turn {
    double c, s;
    explicit Turn(double degrees) : c(std::cos(degrees * kPi / 180)), s(std::sin(degrees * kPi / 180)) {}
};

uint8_t level(double v) {
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Fraction of a pixel inside an edge, from the distance of its centre to the
// edge (positive inside) and the pixel's extent across the edge.
double coverage(double inside, double extent) {
    return std::clamp(0.5 + inside / extent, 0.0, 1.0);
}

// Darkening of the belt at a distance beyond an edge, tapered off beyond the
// edge's ends (along is the distance inside the edge's span, negative beyond).
double shadow(double depth, double core, double falloff, double beyond, double along) {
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
    const double hx = sheet.widthMm / 2 * std::abs(t.c) + sheet.lengthMm / 2 * std::abs(t.s);
    const double hy = sheet.widthMm / 2 * std::abs(t.s) + sheet.lengthMm / 2 * std::abs(t.c);
    sheet.centreXMm = leftMm + hx;
    sheet.centreYMm = topMm + hy;
    BeltScan scan;
    scan.xdpi = xdpi;
    scan.ydpi = ydpi;
    scan.components = components;
    scan.width = int(std::ceil((leftMm + 2 * hx + rightMm) * xdpi / kMmPerInch));
    scan.lines = int(std::ceil((topMm + 2 * hy + bottomMm) * ydpi / kMmPerInch));
    return scan;
}

std::vector<uint8_t> renderOnBelt(const SheetOnBelt& sheet, const BeltLook& look, const BeltScan& scan) {
    if (scan.width <= 0 || scan.lines <= 0 || scan.xdpi <= 0 || scan.ydpi <= 0 ||
        (scan.components != 1 && scan.components != 3) || sheet.widthMm <= 0 || sheet.lengthMm <= 0)
        return {};
    const PageArtwork art(sheet.content, uint32_t(sheet.widthMm * kArtUnitsPerMm),
                          uint32_t(sheet.lengthMm * kArtUnitsPerMm), sheet.seed);
    const Turn t(sheet.skewDegrees);
    const double w = sheet.widthMm, l = sheet.lengthMm;
    const double px = kMmPerInch / scan.xdpi, py = kMmPerInch / scan.ydpi;
    // Extent of a pixel across the upper and lower edges and across the sides.
    const double acrossEnds = std::abs(t.s) * px + std::abs(t.c) * py;
    const double acrossSides = std::abs(t.c) * px + std::abs(t.s) * py;
    const double paper = look.beltLevel + look.paperAboveBelt;

    Noise noise(look.seed);
    const double phase1 = double(noise.next() % 6283) / 1000.0, phase2 = double(noise.next() % 6283) / 1000.0;
    std::vector<double> belt(size_t(scan.width));
    for (int i = 0; i < scan.width; ++i) {
        const double x = (i + 0.5) * px;
        belt[size_t(i)] =
            look.beltLevel + look.beltStreaks * (0.7 * std::sin(2 * kPi * x / kStreakPeriod + phase1) +
                                                 0.3 * std::sin(2 * kPi * x / kFineStreakPeriod + phase2));
    }

    std::vector<uint8_t> out(size_t(scan.width) * size_t(scan.lines) * size_t(scan.components));
    uint8_t* p = out.data();
    for (int j = 0; j < scan.lines; ++j) {
        const double dy = (j + 0.5) * py - sheet.centreYMm;
        const double dx0 = 0.5 * px - sheet.centreXMm;
        double u = t.c * dx0 + t.s * dy + w / 2, v = -t.s * dx0 + t.c * dy + l / 2;
        for (int i = 0; i < scan.width; ++i, u += t.c * px, v -= t.s * px) {
            const double cover = coverage(v, acrossEnds) * coverage(l - v, acrossEnds) *
                                 coverage(u, acrossSides) * coverage(w - u, acrossSides);
            const double along = std::min(u, w - u);
            double ground = belt[size_t(i)];
            if (v < l / 2)
                ground -= shadow(look.leadShadowDepth, look.leadShadowCoreMm, look.leadShadowMm, -v, along);
            else
                ground -=
                    shadow(look.trailShadowDepth, look.trailShadowCoreMm, look.trailShadowMm, v - l, along);
            const double grain = noise.gauss();
            const double belted = ground + look.beltNoise * grain;
            if (cover <= 0) {
                for (int k = 0; k < scan.components; ++k)
                    *p++ = level(belted);
                continue;
            }
            const Rgb ink =
                art.at(std::clamp(u, 0.0, w) * kArtUnitsPerMm, std::clamp(v, 0.0, l) * kArtUnitsPerMm);
            const double paperGrain = look.paperNoise * grain;
            if (scan.components == 3) {
                for (int k = 0; k < 3; ++k) {
                    const double sheetLevel = ink[size_t(k)] * paper / kArtPaper + paperGrain;
                    *p++ = level(cover * sheetLevel + (1 - cover) * belted);
                }
            } else {
                const double gray = (299 * ink[0] + 587 * ink[1] + 114 * ink[2]) / 1000.0;
                *p++ = level(cover * (gray * paper / kArtPaper + paperGrain) + (1 - cover) * belted);
            }
        }
    }
    return out;
}

} // namespace qxsim
