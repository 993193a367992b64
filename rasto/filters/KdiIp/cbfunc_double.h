// Binarisers that double both resolutions of an 8-bit gray band: pixel
// repetition (kind 11), and linear (kind 12) or cubic (kind 13) interpolation
// of the gray values on the doubled grid before the slice.
#pragma once

#include "filters/KdiIp/cbfunc.h"

// Last-error words of the interpolating kinds.
inline constexpr int kBinErrShortBand = static_cast<int>(0x80000003u); // too few lines or pixels
inline constexpr int kBinErrNoWorkArea = static_cast<int>(0x80000002u);

class CBFuncDouble : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Start;
    void Line() override;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) override;

    // Computes the half-pixel line h of width w from the source line s.
    using HalfLine = void (*)(int32_t* h, const uint8_t* s, int32_t w);

protected:
    int32_t OutputScale() const override { return 2; }
    // The whole band of the call, which needs minSize lines and pixels;
    // oddRule(y, lines, slice, rows, x) decides pixel x of line 2y + 1.
    template <class OddRule> void InterpolateBand(int32_t minSize, HalfLine half, OddRule oddRule);
};

class CBFuncDouble_Linear : public CBFuncDouble {
public:
    using CBFunc::Rect;
    void Line() override {}
    void Rect() override;
};

class CBFuncDouble_Cubic : public CBFuncDouble {
public:
    using CBFunc::Rect;
    void Line() override {}
    void Rect() override;
};

// The half-pixel line of the cubic kind.
struct BinFunc_Cubic_Function {
    // h[x] is the gray value at x + 1/2 of the line s of width w (w >= 4).
    static void ChargeOneLine(int32_t* h, const uint8_t* s, int32_t w);
};
