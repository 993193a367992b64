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

std::vector<uint8_t> renderPage(const Sheet& sheet, bool back, int components, int xResolution, int yResolution,
                                int& width, int& lines) {
    width = lines = 0;
    if (xResolution <= 0 || yResolution <= 0 || xResolution > 1200 || yResolution > 1200 ||
        (components != 1 && components != 3))
        return {};
    width = int(int64_t(sheet.width) * xResolution / 1200);
    lines = int(int64_t(sheet.length) * yResolution / 1200);
    const PageArtwork art(back ? sheet.back : sheet.front, sheet.width, sheet.length,
                          back ? ~sheet.seed : sheet.seed);
    const double sx = 1200.0 / xResolution, sy = 1200.0 / yResolution;
    // Sensor noise of about one level, the same on every run.
    uint32_t noise = sheet.seed * 2246822519u + 374761393u;
    std::vector<uint8_t> out(size_t(width) * size_t(lines) * size_t(components));
    uint8_t* p = out.data();
    for (int j = 0; j < lines; ++j)
        for (int i = 0; i < width; ++i) {
            int sum[3] = {0, 0, 0};
            for (const double dv : {0.25, 0.75})
                for (const double du : {0.25, 0.75}) {
                    const Rgb c = art.at((i + du) * sx, (j + dv) * sy);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[size_t(k)];
                }
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 30) - 1; // -1, 0, 1 or 2
            const Rgb mean = {uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)};
            const auto shifted = [&](int v) { return uint8_t(std::clamp(v + n, 0, 255)); };
            if (components == 3) {
                for (int k = 0; k < 3; ++k)
                    *p++ = shifted(mean[size_t(k)]);
            } else {
                *p++ = shifted(gray(mean));
            }
        }
    return out;
}

} // namespace qxsim
