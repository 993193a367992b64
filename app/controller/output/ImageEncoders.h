// Bitmap encoders and the one decoder of the writers, on libtiff,
// libjpeg-turbo and libpng.  Each writes the bitmap's resolution into its
// format (TIFF X/YResolution in inches, JFIF density in dots per inch, PNG
// pHYs in pixels per metre) and answers the file's bytes, or none.
#pragma once

#include "app/controller/output/ImageRep.h"
#include "app/foundation/Value.h"

#include <optional>
#include <string>

namespace pgw {

enum class TiffCompression { None, CCITTGroup3, CCITTGroup4 };

class ImageEncoders {
public:
    // One-page TIFF in the host's byte order.  A bilevel page of the white
    // colour space is labelled BlackIsZero, as the platform's encoder did;
    // the TIFF writer relabels it.
    static std::optional<Bytes> tiffRepresentation(const ImageRep& rep, TiffCompression compression);
    // 8-bit gray or 24-bit colour only; `factor` 0.0 to 1.0 as the quality.
    static std::optional<Bytes> jpegRepresentation(const ImageRep& rep, double factor);
    static int jpegQuality(double factor);
    static std::optional<Bytes> pngRepresentation(const ImageRep& rep);

    // An edited page file (TIFF of 1, 8 or 24 bits per pixel, 8-bit
    // samples or bilevel), with its size in points from its resolution;
    // none when it cannot be read.
    static std::optional<ImageRep> decodeTIFF(const std::string& path);
};

} // namespace pgw
