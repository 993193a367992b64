// A small test image with its own bytes: 8 bits per sample, samples
// interleaved, lines of width x samples bytes, 300 dpi unless set.
#pragma once

#include "frame/KdiImageInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace geotest {

// Keeps a page's bytes together with the record that describes them, so a test can pass info to a
// rotation and then look at the result through at, count or the comparisons. info.pImg must point
// into this page's own bytes. Pixels are reached by info.lSync per line and one byte per sample,
// and no coordinate is checked.
struct RasterPage {
    std::vector<unsigned char> bytes;
    tagKDIIMAGEINFO info{};

    // A record over some lines of a page, sharing its bytes.
    struct View {
        tagKDIIMAGEINFO info;
    };

    // The extra byte keeps the buffer non-empty, so pImg is not null even for a page without width
    // or height.
    RasterPage(int32_t width, int32_t height, int32_t spp, int32_t bps = 8)
        : bytes(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * size_t(spp) * size_t(bps) / 8 +
                1) {
        const int32_t sync = (width * spp * bps + 7) / 8;
        info = {52,  bytes.data(), 0, 0,   width, height, sync, uint32_t(size_t(sync) * size_t(height)),
                bps, spp,          0, 300, 300};
    }
    // The copied record still points at other's bytes; without the new pImg, drawing into the copy
    // would change other.
    RasterPage(const RasterPage& other) : bytes(other.bytes), info(other.info) { info.pImg = bytes.data(); }
    RasterPage& operator=(const RasterPage& other) {
        bytes = other.bytes;
        info = other.info;
        info.pImg = bytes.data();
        return *this;
    }

    static RasterPage noise(int32_t width, int32_t height, int32_t spp, uint32_t seed) {
        RasterPage page(width, height, spp);
        // The generator's sequence is fixed by the standard, so the same seed and size give the
        // same page in every run.
        std::mt19937 random(seed);
        for (unsigned char& b : page.bytes)
            b = static_cast<unsigned char>(random());
        return page;
    }

    unsigned char* at(int32_t x, int32_t y) {
        return bytes.data() + size_t(y) * info.lSync + size_t(x) * info.lSpp;
    }
    const unsigned char* at(int32_t x, int32_t y) const {
        return bytes.data() + size_t(y) * info.lSync + size_t(x) * info.lSpp;
    }

    void fill(unsigned char value) { std::fill(bytes.begin(), bytes.end(), value); }
    // Bytes 0, 1, 2 of colour into samples 0, 1, 2.
    void fillColour(uint32_t colour) {
        // 0x405060 gives 0x60, 0x50, 0x40 on a colour page and just 0x60 on a gray one.
        for (int32_t y = 0; y < info.lHeight; ++y)
            for (int32_t x = 0; x < info.lWidth; ++x)
                for (int c = 0; c < info.lSpp; ++c)
                    at(x, y)[c] = static_cast<unsigned char>(colour >> (8 * c));
    }
    void setResolution(int32_t dpi) { info.lXResolution = info.lYResolution = dpi; }

    // Counts samples, not pixels: a matching colour pixel adds 3. The spare byte behind the last
    // line stays out.
    size_t count(unsigned char value) const {
        size_t n = 0;
        for (int32_t y = 0; y < info.lHeight; ++y)
            n += size_t(std::count(bytes.begin() + size_t(y) * info.lSync,
                                   bytes.begin() + size_t(y) * info.lSync + size_t(info.lWidth) * info.lSpp,
                                   value));
        return n;
    }

    // This whole page equals other's rectangle from (x0, y0).
    bool equalsPart(const RasterPage& other, int32_t x0, int32_t y0) const {
        for (int32_t y = 0; y < info.lHeight; ++y)
            if (std::memcmp(at(0, y), other.at(x0, y0 + y), size_t(info.lWidth) * info.lSpp) != 0)
                return false;
        return true;
    }

    // Sizes are compared first, so equalsPart never reads outside other. Resolutions may differ.
    bool operator==(const RasterPage& other) const {
        return info.lWidth == other.info.lWidth && info.lHeight == other.info.lHeight &&
               info.lSpp == other.info.lSpp && equalsPart(other, 0, 0);
    }

    // The view is valid only while this page keeps its buffer, and writes through it reach the
    // page. For a gray page 300 wide, rows(10, 5) starts 3000 bytes in and has a tImageSize of
    // 1500.
    View rows(int32_t first, int32_t count) const {
        View v{info};
        v.info.pImg = const_cast<unsigned char*>(bytes.data()) + size_t(first) * info.lSync;
        v.info.lHeight = count;
        v.info.tImageSize = uint32_t(size_t(count) * info.lSync);
        return v;
    }
};

} // namespace geotest
