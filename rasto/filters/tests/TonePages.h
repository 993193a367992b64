// Small page fixtures for the stage tests: images from bytes, their bytes
// back, and a page run through a stage's controller band by band.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace tone_test {

using Kdi::Rasto::CImg;

inline Kdi::tagIMAGEINFO& infoOf(CImg& img) {
    return *static_cast<Kdi::tagIMAGEINFO*>(img);
}

// An image of the given layout filled with bytes (the block's first bytes).
inline CImg makePage(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order,
                     const std::vector<uint8_t>& bytes, int32_t sync = 0) {
    CImg img;
    if (sync == 0)
        sync = CImg::calcMinSync(width, bps, spp, order);
    img.createImg(width, height, sync, bps, spp, order, 300, 300);
    if (!bytes.empty())
        std::memcpy(infoOf(img).pImg, bytes.data(), std::min<size_t>(bytes.size(), infoOf(img).tImageSize));
    return img;
}

inline std::vector<uint8_t> bytesOf(CImg& img) {
    const Kdi::tagIMAGEINFO& info = infoOf(img);
    if (info.pImg == nullptr)
        return {};
    return std::vector<uint8_t>(info.pImg, info.pImg + info.tImageSize);
}

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, 255);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(d(rng));
    return v;
}

// Lines [first, first + count) of a page as an image of their own.
inline CImg linesOf(CImg& page, int32_t first, int32_t count) {
    const Kdi::tagIMAGEINFO& info = infoOf(page);
    CImg band;
    if (count <= 0)
        return band;
    band.createImg(info.lWidth, count, info.lSync, info.lBps, info.lSpp, info.ulRGBOrder, info.lXResolution,
                   info.lYResolution);
    const size_t line = info.ulRGBOrder == 1 ? size_t(info.lSync) * info.lSpp : size_t(info.lSync);
    std::memcpy(infoOf(band).pImg, info.pImg + line * first, line * count);
    return band;
}

struct BandRun {
    std::vector<int> results;
    std::vector<int32_t> heights; // height of each band after the stage
    CImg page;                    // the bands after the stage, joined
};

// Runs a page through stage in bands of the given heights (a band of 0 is
// sent empty), the last band as band state 3, through a controller in mode.
inline BandRun runInBands(Kdi::Rasto::CIPBase* stage, int32_t mode, CImg& page,
                          const std::vector<int32_t>& heights, void* info) {
    Kdi::Rasto::CIPController<Kdi::Rasto::CIPBase> controller;
    controller.setStage(std::unique_ptr<Kdi::Rasto::CIPBase>(stage), mode);
    BandRun run;
    int32_t at = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        CImg band = linesOf(page, at, heights[i]);
        at += heights[i];
        int state = i + 1 == heights.size() ? Kdi::Rasto::kBandLast
                    : i == 0                ? Kdi::Rasto::kBandFirst
                                            : Kdi::Rasto::kBandMiddle;
        if (state == Kdi::Rasto::kBandFirst)
            controller.setFirst(true);
        run.results.push_back(state == Kdi::Rasto::kBandLast ? controller.IPLast(band, info)
                                                             : controller.IPMiddle(band, info));
        run.heights.push_back(band.isNull() ? 0 : infoOf(band).lHeight);
        run.page.appendImg(band);
    }
    return run;
}

} // namespace tone_test
