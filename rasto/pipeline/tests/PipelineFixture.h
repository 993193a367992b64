// Raw scanner streams and page records for the model pipeline's tests.
#pragma once

#include "ChainFixture.h"
#include "JpegStreamBuilder.h"
#include "pipeline/FilterInfo.h"
#include "pipeline/SpecialFilter.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pipeline_test {

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
using chain_test::bytesOf;
using chain_test::info;

constexpr int kQuality = 85;

// One side of a sheet: every line has its own level, so a line offset shows,
// with a stroke pattern across the line.
inline std::vector<uint8_t> sidePixels(int width, int height, int spp, int seed) {
    std::vector<uint8_t> px(size_t(width) * height * spp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < spp; ++c) {
                const bool stroke = (x + seed) % 11 < 2;
                px[(size_t(y) * width + x) * spp + c] =
                    uint8_t(stroke ? 20 : 40 + (y * 3 + c * 17 + seed) % 200);
            }
    return px;
}

// The stream bytes as the data source hands them over: a JPEG image of order 3.
inline CImg rawImage(const uint8_t* bytes, size_t size, int32_t width, int32_t spp, int32_t dpi) {
    CImg raw;
    if (raw.createJpg(width, 8, spp, dpi, dpi, static_cast<uint32_t>(size)))
        std::memcpy(info(raw).pImg, bytes, size);
    return raw;
}

inline CImg rawImage(const std::vector<uint8_t>& stream, int32_t width, int32_t spp, int32_t dpi) {
    return rawImage(stream.data(), stream.size(), width, spp, dpi);
}

// The stream cut into `parts` bands of about equal size.
inline std::vector<CImg> rawBands(const std::vector<uint8_t>& stream, int parts, int32_t width, int32_t spp,
                                  int32_t dpi) {
    std::vector<CImg> bands;
    const size_t step = stream.size() / size_t(parts) + 1;
    for (size_t at = 0; at < stream.size(); at += step)
        bands.push_back(rawImage(stream.data() + at, std::min(step, stream.size() - at), width, spp, dpi));
    return bands;
}

inline Kdi::tagIMAGEINFO imageInfo(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order,
                                   int32_t dpi) {
    Kdi::tagIMAGEINFO i{};
    i.ulSize = Kdi::kImageInfoSize;
    i.lWidth = width;
    i.lHeight = height;
    i.lBps = bps;
    i.lSpp = spp;
    i.ulRGBOrder = order;
    i.lXResolution = dpi;
    i.lYResolution = dpi;
    return i;
}

inline tagNORMALFILTERINFO noNormalFilters() {
    tagNORMALFILTERINFO n{};
    n.ulSize = kNormalFilterInfoSize80;
    return n;
}

inline tagSPECIALFILTERINFO noSpecialFilters() {
    tagSPECIALFILTERINFO s{};
    s.ulSize = kSpecialFilterInfoSize;
    return s;
}

// A one-sided raw page of width x height in, the same size out, nothing switched on.
inline tagFILTERSIMPLEXINFO simplexInfo(int32_t width, int32_t height, int32_t spp, int32_t dpi = 300) {
    tagFILTERSIMPLEXINFO s{};
    s.ulSize = kFilterSimplexInfoSize;
    s.InputImageInfo = imageInfo(width, height, 8, spp, Kdi::kOrderJpeg, dpi);
    s.OutputImageInfo = imageInfo(width, height, 8, spp, 0, dpi);
    s.NormalFilterInfo = noNormalFilters();
    s.SpecialFilterInfo = noSpecialFilters();
    return s;
}

inline tagFILTERDUPLEXINFO duplexInfo(int32_t width, int32_t height, int32_t outHeight, int32_t spp,
                                      int32_t dpi = 300) {
    tagFILTERDUPLEXINFO d{};
    d.ulSize = kFilterDuplexInfoSize;
    d.InputImageInfo = imageInfo(width, height, 8, spp, Kdi::kOrderJpeg, dpi);
    d.OutputImageInfo = imageInfo(width, outHeight, 8, spp, 0, dpi);
    d.FrontNormalFilterInfo = noNormalFilters();
    d.BackNormalFilterInfo = noNormalFilters();
    d.FrontSpecialFilterInfo = noSpecialFilters();
    d.BackSpecialFilterInfo = noSpecialFilters();
    return d;
}

// A line of the image as bytes.
inline std::vector<uint8_t> row(CImg& image, int32_t y) {
    const Kdi::tagIMAGEINFO& in = info(image);
    return std::vector<uint8_t>(in.pImg + size_t(y) * in.lSync, in.pImg + size_t(y + 1) * in.lSync);
}

} // namespace pipeline_test
