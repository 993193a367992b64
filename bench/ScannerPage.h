// A two-sided A4 300 dpi colour sheet as the scanner sees it: the full sensor
// width, 10 mm of belt above and below, off-white paper with text-like
// strokes, rules and a photo block, on the darker platen beside the paper.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace bench_page {

constexpr int kDpi = 300;
constexpr int kSensorWidth = 10208 * kDpi / 1200;            // full sensor width in pixels
constexpr int kMarginLines = 10 * kDpi * 10 / 254;           // 10 mm
constexpr int kPageLines = (297 + 2 * 10) * kDpi * 10 / 254; // A4 length plus both margins
constexpr int kPaperWidth = 210 * kDpi * 10 / 254;           // A4 width
constexpr int kPaperLines = 297 * kDpi * 10 / 254;
constexpr int kQuality = 80;

inline std::vector<uint8_t> sidePage(unsigned seed) {
    std::vector<uint8_t> px(size_t(kSensorWidth) * kPageLines * 3);
    std::mt19937 rng(seed);
    const int left = (kSensorWidth - kPaperWidth) / 2, top = kMarginLines;
    for (int y = 0; y < kPageLines; ++y) {
        const bool onPaperRows = y >= top && y < kPageLines - top;
        const bool textLine = (y / 40) % 2 == 0 && y % 40 > 8;
        const bool rule = y % 600 == 0;
        for (int x = 0; x < kSensorWidth; ++x) {
            uint8_t* p = &px[(size_t(y) * kSensorWidth + x) * 3];
            if (!onPaperRows || x < left || x >= left + kPaperWidth) {
                p[0] = p[1] = p[2] = uint8_t(60 + rng() % 6);
                continue;
            }
            int v = 238 + int(rng() % 10);
            if (rule || (textLine && ((x / 7 + y / 3) % 5 == 0 || x % 23 < 2)))
                v = 25 + int(rng() % 30);
            const bool photo = x > 600 && x < 1900 && y > 1500 && y < 2600;
            for (int c = 0; c < 3; ++c)
                p[c] =
                    photo ? uint8_t((x * (c + 1) / 7 + y / 5 + int(rng() % 20)) & 0xFF) : uint8_t(v - c * 3);
        }
    }
    return px;
}

} // namespace bench_page
