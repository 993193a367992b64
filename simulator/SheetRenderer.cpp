#include "SheetRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "PageArtwork.h"

namespace qxsim {
namespace {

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
    const double a = sheet.skewDegrees * std::numbers::pi / 180.0;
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
    const double angle = (back ? -sheet.skewDegrees : sheet.skewDegrees) * std::numbers::pi / 180.0;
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

std::vector<uint8_t> renderPage(const Sheet& sheet, bool back, int components, int xResolution,
                                int yResolution, int& width, int& lines) {
    width = lines = 0;
    if (xResolution <= 0 || yResolution <= 0 || xResolution > 1200 || yResolution > 1200 ||
        (components != 1 && components != 3))
        return {};
    const int w = int(int64_t(sheet.width) * xResolution / 1200);
    const int h = int(int64_t(sheet.length) * yResolution / 1200);
    if (w <= 0 || h <= 0)
        return {};
    width = w;
    lines = h;
    const PageArtwork art(back ? sheet.back : sheet.front, sheet.width, sheet.length,
                          back ? ~sheet.seed : sheet.seed);
    const double sx = 1200.0 / xResolution, sy = 1200.0 / yResolution;
    // Paper is never quite flat and the feed never quite even: the page is
    // seen through a slow warp of about a pixel, so print edges fall at every
    // phase of the pixel grid. The warp is taken at pixel centres, a row term
    // plus a column term in each direction.
    const double phase = sheet.seed % 97;
    const size_t rows = static_cast<size_t>(h), columns = static_cast<size_t>(w);
    std::vector<double> shiftUByRow(rows), shiftVByRow(rows), shiftUByColumn(columns),
        shiftVByColumn(columns);
    for (int j = 0; j < h; ++j) {
        const double v = (j + 0.5) * sy;
        shiftUByRow[size_t(j)] = sx * 0.8 * std::sin(v / 270.0 + phase);
        shiftVByRow[size_t(j)] = sy * 0.5 * std::sin(v / 410.0);
    }
    for (int i = 0; i < w; ++i) {
        const double u = (i + 0.5) * sx;
        shiftUByColumn[size_t(i)] = sx * 0.5 * std::sin(u / 370.0);
        shiftVByColumn[size_t(i)] = sy * 0.8 * std::sin(u / 310.0 + phase);
    }
    // Each row as the sensor's aperture sees it (the mean of four samples per
    // pixel, each jittered within its quarter so that print edges do not
    // fall into a few fixed coverages), then blurred by the optics with
    // [1 2 1] across and down.
    uint32_t jitter = sheet.seed * 3266489917u + 668265263u;
    const auto offset = [&jitter] {
        jitter ^= jitter << 13;
        jitter ^= jitter >> 17;
        jitter ^= jitter << 5;
        return double(jitter >> 8) / 16777216.0 * 0.5;
    };
    std::vector<int> across(size_t(w) * 3);
    const auto sampleRow = [&](int j, std::vector<int>& row) {
        row.assign(size_t(w) * 3, 0);
        for (int i = 0; i < w; ++i) {
            const double du0 = shiftUByRow[size_t(j)] + shiftUByColumn[size_t(i)];
            const double dv0 = shiftVByRow[size_t(j)] + shiftVByColumn[size_t(i)];
            for (const double dv : {0.0, 0.5})
                for (const double du : {0.0, 0.5}) {
                    const Rgb c = art.at((i + du + offset()) * sx + du0, (j + dv + offset()) * sy + dv0);
                    for (int k = 0; k < 3; ++k)
                        row[size_t(3 * i + k)] += c[size_t(k)];
                }
        }
        for (int i = 0; i < w; ++i)
            for (int k = 0; k < 3; ++k) {
                const int left = row[size_t(3 * std::max(i - 1, 0) + k)];
                const int right = row[size_t(3 * std::min(i + 1, w - 1) + k)];
                across[size_t(3 * i + k)] = left + 2 * row[size_t(3 * i + k)] + right; // 16 x the level
            }
        row.swap(across);
    };
    std::vector<int> above, here, below;
    sampleRow(0, here);
    above = here;
    // Sensor noise of about 1.6 levels, the same on every run.
    uint32_t noise = sheet.seed * 2246822519u + 374761393u;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(components));
    uint8_t* p = out.data();
    for (int j = 0; j < h; ++j) {
        if (j + 1 < h)
            sampleRow(j + 1, below);
        else
            below = here;
        for (int i = 0; i < w; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 30) + int((noise >> 28) & 3) - 3; // -3 to 3, mostly near 0
            Rgb c;
            for (int k = 0; k < 3; ++k) {
                const size_t at = size_t(3 * i + k);
                c[size_t(k)] =
                    uint8_t(std::clamp((above[at] + 2 * here[at] + below[at] + 32) / 64 + n, 0, 255));
            }
            if (components == 3) {
                for (int k = 0; k < 3; ++k)
                    *p++ = c[size_t(k)];
            } else {
                *p++ = gray(c);
            }
        }
        above.swap(here);
        here.swap(below);
    }
    return out;
}

} // namespace qxsim
