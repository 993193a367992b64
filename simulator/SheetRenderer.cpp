#include "SheetRenderer.h"

#include <algorithm>
#include <cmath>

#include "PageArtwork.h"

namespace qxsim {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The belt reads a light gray, darker than paper, so the page edges can be found.
constexpr Rgb kBelt = {190, 190, 190};
constexpr Rgb kEdgeShadow = {90, 90, 90};
// Width of the shadow the paper edge throws on the belt, 1/1200 inch.
constexpr double kShadowWidth = 12;

uint8_t gray(const Rgb& c) {
    return uint8_t((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
}

// Hardware tone: brightness moves the level (128 neutral), contrast scales
// around the middle (128 neutral).
std::array<uint8_t, 256> toneTable(uint8_t brightness, uint8_t contrast) {
    std::array<uint8_t, 256> t{};
    const double scale = contrast == 0 ? 1.0 : contrast / 128.0;
    const double shift = brightness == 0 ? 0.0 : brightness - 128.0;
    for (int v = 0; v < 256; ++v)
        t[size_t(v)] = uint8_t(std::clamp(std::lround((v - 128) * scale + 128 + shift), 0L, 255L));
    return t;
}

} // namespace

SheetExtent sheetExtent(const Sheet& sheet) {
    const double a = sheet.skewDegrees * kPi / 180.0;
    const double half =
        sheet.width / 2.0 * std::abs(std::sin(a)) + sheet.length / 2.0 * std::abs(std::cos(a));
    const double centre = sheet.offsetY + sheet.length / 2.0;
    return {centre - half, centre + half};
}

std::vector<uint8_t> renderSide(const Sheet& sheet, bool back, const RenderArea& area) {
    if (area.width <= 0 || area.lines <= 0 || area.xResolution <= 0 || area.yResolution <= 0 ||
        (area.components != 1 && area.components != 3))
        return {};
    const PageArtwork art(back ? sheet.back : sheet.front, sheet.width, sheet.length,
                          back ? ~sheet.seed : sheet.seed);
    const std::array<uint8_t, 256> tone = toneTable(area.brightness, area.contrast);
    // Seen from below, the back is mirrored across the feed.
    const double angle = (back ? -sheet.skewDegrees : sheet.skewDegrees) * kPi / 180.0;
    const double cx = area.beltWidth / 2.0 + (back ? -sheet.offsetX : sheet.offsetX);
    const double cy = sheet.offsetY + sheet.length / 2.0 + area.delay;
    const double c = std::cos(angle), s = std::sin(angle);
    const double sx = 1200.0 / area.xResolution, sy = 1200.0 / area.yResolution;
    const double w = sheet.width, l = sheet.length;

    std::vector<uint8_t> out(size_t(area.width) * area.lines * area.components);
    uint8_t* p = out.data();
    for (int j = 0; j < area.lines; ++j) {
        const double dy = area.top + (j + 0.5) * sy - cy;
        const double dx0 = area.left + 0.5 * sx - cx;
        double u = c * dx0 + s * dy + w / 2, v = -s * dx0 + c * dy + l / 2;
        for (int i = 0; i < area.width; ++i, u += c * sx, v -= s * sx) {
            Rgb colour;
            if (u >= 0 && u < w && v >= 0 && v < l) {
                colour = art.at(u, v);
            } else {
                const double outside = std::max({-u, u - w, -v, v - l});
                colour = outside < kShadowWidth ? kEdgeShadow : kBelt;
            }
            if (area.components == 3) {
                for (int k = 0; k < 3; ++k)
                    *p++ = tone[colour[size_t(k)]];
            } else {
                *p++ = tone[gray(colour)];
            }
        }
    }
    return out;
}

} // namespace qxsim
