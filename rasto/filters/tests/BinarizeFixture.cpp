/*
 * Builds in-memory images and request records for the binarisation tests and reads the resulting
 * bits back. Make allocates the zeroed bytes and aims the kernel record at them; the gray, bit and
 * page builders then fill those bytes. Band lends out some lines through a second record, so the
 * image must outlive it.
 */
#include "filters/tests/BinarizeFixture.h"

#include "frame/CpuFeatures.h"
#include "frame/KdiImageLayout.h"

#include <algorithm>
#include <cstddef>
#include <random>

namespace bintest {

namespace {
// With order 1 each row holds spp plane lines and sync covers one sample per pixel: 3 by 1 at spp
// 3 takes 3 * 1 * 3 = 9 bytes.
Image Make(int32_t w, int32_t h, int32_t sync, int32_t bps, int32_t spp, uint32_t order) {
    Image img;
    const size_t size = static_cast<size_t>(sync) * h * (order == 1 ? spp : 1);
    img.bytes.assign(size, 0);
    img.info = {52, img.bytes.data(), 0, 0, w, h, sync, static_cast<uint32_t>(size), bps, spp, order, 300,
                300};
    // A move keeps the vector's buffer and so the record's pointer; a copied Image would still
    // point at the bytes of the first one.
    return img;
}
} // namespace

Image Gray(int32_t w, int32_t h, const std::vector<uint8_t>& pixels, int32_t sync, int32_t spp,
           uint32_t order) {
    if (sync == 0)
        sync = order == 1 ? w : w * spp;
    Image img = Make(w, h, sync, 8, spp, order);
    if (!pixels.empty()) {
        // pixels holds the lines packed (w * spp each, or w per plane line)
        const int32_t per = order == 1 ? w : w * spp;
        const int32_t lines = static_cast<int32_t>(pixels.size()) / per;
        for (int32_t y = 0; y < lines; ++y)
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * per, per, img.line(y));
    }
    return img;
}

Image Bits(int32_t w, int32_t h, uint8_t fill) {
    Image img = Make(w, h, (w + 7) / 8, 1, 1, 0);
    std::fill(img.bytes.begin(), img.bytes.end(), fill);
    return img;
}

Image Page(int32_t w, int32_t h, uint32_t seed) {
    Image img = Gray(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Background from 170 to 235 across the page, with grain.
            const int32_t base = 170 + 65 * (x + y) / (w + h);
            img.line(y)[x] =
                static_cast<uint8_t>(std::clamp(base + static_cast<int32_t>(rng() % 17) - 8, 0, 255));
        }
    // Strokes: short dark bars of a few pixels, like letters on lines.
    std::uniform_int_distribution<int32_t> len(3, 14), ink(10, 90);
    // Both bounds leave room for the longest stroke: x + 13 across and ly + 11 down stay inside
    // the page.
    for (int32_t ly = 6; ly + 12 < h; ly += 18)
        for (int32_t x = 4; x + 16 < w;) {
            const int32_t l = len(rng);
            const bool vertical = rng() % 2 == 0;
            const int32_t v = ink(rng);
            for (int32_t k = 0; k < l; ++k)
                for (int32_t t = 0; t < 2; ++t) {
                    const int32_t px = vertical ? x + t : x + k;
                    const int32_t py = vertical ? ly + k % 12 : ly + 5 + t;
                    img.line(py)[px] = static_cast<uint8_t>(v);
                }
            x += (vertical ? 3 : l) + static_cast<int32_t>(rng() % 6);
        }
    return img;
}

bool Black(const Image& img, int32_t x, int32_t y) {
    return (img.bytes[static_cast<size_t>(y) * img.info.lSync + x / 8] >> (7 - x % 8)) & 1;
}

std::string Row(const Image& img, int32_t y, int32_t w) {
    std::string s;
    for (int32_t x = 0; x < w; ++x)
        s += Black(img, x, y) ? 'B' : 'W';
    return s;
}

tagKDIIMAGEINFO Band(Image& img, int32_t y0, int32_t n) {
    tagKDIIMAGEINFO b = img.info;
    // In line order one row spans all its plane lines, so a band steps planes * lSync bytes per
    // row.
    const auto line = static_cast<size_t>(Kdi::Rasto::kdiPlanes(img.info) * img.info.lSync);
    b.pImg = img.bytes.data() + line * y0;
    b.lHeight = n;
    b.tImageSize = static_cast<uint32_t>(line * n);
    return b;
}

tagBINFUNCINFO Request(int32_t method, int32_t slice, int32_t curSlice) {
    // A negative curSlice stands for slice itself; a truly negative current slice has to be set on
    // the record afterwards.
    return {kBinFuncInfoSize, method, slice, curSlice < 0 ? slice : curSlice, 0, nullptr};
}

PlainForms::PlainForms() {
    Kdi::Rasto::SetVectorCode(false);
}
PlainForms::~PlainForms() {
    // Switches vector code on whatever it was before, so these objects should not nest.
    Kdi::Rasto::SetVectorCode(true);
}

} // namespace bintest
