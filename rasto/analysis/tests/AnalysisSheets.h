// Rendered test sheets for the analysis tests: one side of a generated
// sheet as a finished page of any depth (1-bit pages are the gray page at a
// fixed slice, as a plain black-and-white scan makes them).
#pragma once

#include "AnalysisPages.h"
#include "SheetRenderer.h"

#include <cstring>

namespace analysis_test {

// One side of a generated sheet (4 x 5 inches unless given) rendered in
// colour, and the finished pages made from it.
struct RenderedSheet {
    int32_t width = 0, height = 0, res = 0;
    std::vector<uint8_t> rgb;

    RenderedSheet(qxsim::SheetContent content, int32_t resolution, uint32_t seed = 1,
                  uint32_t sheetWidth = 4800, uint32_t sheetLength = 6000)
        : res(resolution) {
        qxsim::Sheet sheet;
        sheet.width = sheetWidth;
        sheet.length = sheetLength;
        sheet.front = content;
        sheet.seed = seed;
        int w = 0, h = 0;
        rgb = qxsim::renderPage(sheet, false, 3, resolution, resolution, w, h);
        width = w;
        height = h;
    }

    // 24-bit colour, 8-bit gray, or 1-bit at a fixed slice of the gray.
    CImg page(int32_t bitsPerPixel) const {
        CImg out = whitePage(width, height, bitsPerPixel, res);
        Kdi::tagIMAGEINFO& p = infoOf(out);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* src = rgb.data() + size_t(y) * size_t(width) * 3;
            uint8_t* dst = p.pImg + int64_t(y) * p.lSync;
            if (bitsPerPixel == 24) {
                std::memcpy(dst, src, size_t(width) * 3);
                continue;
            }
            if (bitsPerPixel == 1)
                std::memset(dst, 0, size_t(p.lSync));
            for (int32_t x = 0; x < width; ++x, src += 3) {
                const uint8_t gray = uint8_t((299 * src[0] + 587 * src[1] + 114 * src[2] + 500) / 1000);
                if (bitsPerPixel == 8)
                    dst[x] = gray;
                else if (gray < 128)
                    dst[x / 8] = uint8_t(dst[x / 8] | (0x80u >> (x % 8)));
            }
        }
        return out;
    }
};

} // namespace analysis_test
