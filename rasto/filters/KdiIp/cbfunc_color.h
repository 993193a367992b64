// Binarisers of 8-bit three-sample colour: the weighted gray of a pixel
// against the slice (kind 4), and black where all three samples are below it
// (kind 6). Pixel-order and line-order sources.
#pragma once

#include "filters/KdiIp/cbfunc.h"

#include <array>

// Gray weights 0.29, 0.587 and 0.114 of each sample value, halves rounded up.
extern const std::array<uint8_t, 256> RedToGray;
extern const std::array<uint8_t, 256> GreenToGray;
extern const std::array<uint8_t, 256> BlueToGray;

// The band start both colour kinds share: only 8-bit three-sample sources
// into a 1-bit single-sample destination.
class CBFuncColor : public CBFunc {
public:
    using CBFunc::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) override;

protected:
    int32_t SourcePixelBytes(const tagKDIIMAGEINFO& src) const override {
        return src.ulRGBOrder == 0 ? 3 : 1;
    }
    // One line with isBlack(r, g, b) deciding each pixel.
    template <class IsBlack> void ColorLine(IsBlack isBlack);
};

class CBFuncToMonoChrome : public CBFuncColor {
public:
    using CBFunc::Line;
    void Line() override;
};

class CBFuncLumeno : public CBFuncColor {
public:
    using CBFunc::Line;
    void Line() override;
};
