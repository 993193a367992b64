// Takes one colour plane out of a pixel-order 24-bit page into an 8-bit
// image of the same size, for kernels that look at each plane on its own.
#pragma once

#include "frame/KdiIP.h"
#include "frame/KdiImageInfo.h"

class CExtractRGBElementFromColor : public CKdiIP {
public:
    // Sample 0, 1 or 2 of every pixel of src into dst, line by line, each
    // line by its own line length; both images have the same width and height.
    static void ExtractRed(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src);
    static void ExtractGreen(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src);
    static void ExtractBlue(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src);
    // Plane 0 red, 1 green, 2 blue; any other plane does nothing.
    static void Rect(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int plane);

private:
    static void Extract(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int plane);
};
