/*
 * Carries page bitmaps to and from the codec library. The encoders lend it a view of the bitmap's
 * rows and return the finished file as bytes, while make() and decodeTIFF() take over the pixel
 * buffer of a codec image and describe it in ImageRep terms. Nothing is kept between calls. The
 * resolution written into a file comes from the bitmap's size in points, so setSize() has to come
 * before encoding; without it the file says 72 dpi.
 */
#include "app/controller/output/ImageEncoders.h"

#include "imagecodec/JpegCodec.h"
#include "imagecodec/PngCodec.h"
#include "imagecodec/TiffCodec.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pgw {

namespace {

// What the codecs read of a bitmap; invalid (and refused by every codec)
// when its sizes do not hold together.
qx::codec::PackedView view(const ImageRep& rep) {
    qx::codec::PackedView v;
    // Tested before the casts: -1 as a uint32_t would be 4294967295 pixels.
    if (rep.pixelsWide <= 0 || rep.pixelsHigh <= 0 || rep.bytesPerRow <= 0)
        return v;
    v.width = static_cast<uint32_t>(rep.pixelsWide);
    v.height = static_cast<uint32_t>(rep.pixelsHigh);
    v.bitsPerPixel = static_cast<uint32_t>(rep.bitsPerPixel());
    v.bytesPerRow = static_cast<size_t>(rep.bytesPerRow);
    v.xResolution = rep.xResolution();
    v.yResolution = rep.yResolution();
    // Borrowed, not copied: the view holds while rep lives and its pixel vector is not resized.
    v.pixels = rep.pixels.data();
    v.size = rep.pixels.size();
    return v;
}

// The resolution a page file gives when it states none.
constexpr double kDefaultDpi = 72.0;

} // namespace

std::optional<ImageRep> ImageRep::make(int32_t width, int32_t height, int32_t bitsPerPixel,
                                       int32_t bytesPerRow) {
    if (width <= 0 || height <= 0 || bytesPerRow < 0)
        return std::nullopt;
    std::optional<qx::codec::PackedImage> packed = qx::codec::PackedImage::Make(
        static_cast<uint32_t>(width), static_cast<uint32_t>(height),
        static_cast<uint32_t>(std::max(bitsPerPixel, 0)), static_cast<size_t>(bytesPerRow));
    // ImageRep keeps its stride in a signed 32-bit field, so a longer row is refused rather than
    // cut by the cast below.
    if (!packed || packed->bytesPerRow > size_t{INT32_MAX})
        return std::nullopt;
    ImageRep rep;
    rep.pixelsWide = width;
    rep.pixelsHigh = height;
    // Depth 24 splits into 8 x 3, depth 8 into 8 x 1 and depth 1 into 1 x 1, so bitsPerPixel()
    // multiplies back to it.
    rep.bitsPerSample = bitsPerPixel == 1 ? 1 : 8;
    rep.samplesPerPixel = bitsPerPixel == 24 ? 3 : 1;
    rep.colorSpace = bitsPerPixel > 23 ? ColorSpace::DeviceRGB : ColorSpace::DeviceWhite;
    rep.bytesPerRow = static_cast<int32_t>(packed->bytesPerRow);
    rep.pixels = std::move(packed->pixels);
    return rep;
}

std::optional<Bytes> ImageEncoders::tiffRepresentation(const ImageRep& rep, TiffCompression compression) {
    const qx::codec::PackedView v = view(rep);
    // Has to precede the strip height, which divides by bytesPerRow. A row of 7440 bytes gives
    // 65536 / 7440 = 8 rows a strip; one of 70000 bytes gives 0, raised to 1.
    if (!qx::codec::Valid(v) || (rep.bitsPerSample != 1 && rep.bitsPerSample != 8))
        return std::nullopt;
    qx::codec::TiffOptions options;
    options.compression = compression == TiffCompression::CCITTGroup4   ? qx::codec::TiffCompression::Group4
                          : compression == TiffCompression::CCITTGroup3 ? qx::codec::TiffCompression::Group3
                                                                        : qx::codec::TiffCompression::None;
    // Plain strips of about 64 KiB; fax-coded pages are one strip.
    options.rowsPerStrip = std::max<uint32_t>(1, 65536u / static_cast<uint32_t>(rep.bytesPerRow));
    return qx::codec::EncodeTiff(v, options);
}

int ImageEncoders::jpegQuality(double factor) {
    return static_cast<int>(std::clamp<long>(std::lround(factor * 100.0), 1, 100));
}

std::optional<Bytes> ImageEncoders::jpegRepresentation(const ImageRep& rep, double factor) {
    if (rep.bitsPerSample != 8 || (rep.samplesPerPixel != 1 && rep.samplesPerPixel != 3))
        return std::nullopt;
    qx::codec::JpegOptions options;
    options.quality = jpegQuality(factor);
    return qx::codec::EncodeJpeg(view(rep), options);
}

std::optional<Bytes> ImageEncoders::pngRepresentation(const ImageRep& rep) {
    if ((rep.samplesPerPixel != 1 && rep.samplesPerPixel != 3) ||
        (rep.samplesPerPixel == 3 && rep.bitsPerSample != 8))
        return std::nullopt;
    return qx::codec::EncodePng(view(rep));
}

std::optional<ImageRep> ImageEncoders::decodeTIFF(const std::string& path) {
    std::optional<qx::codec::PackedImage> packed = qx::codec::DecodeTiff(path);
    if (!packed || packed->bytesPerRow > size_t{INT32_MAX})
        return std::nullopt;
    ImageRep rep;
    rep.pixelsWide = static_cast<int32_t>(packed->width);
    rep.pixelsHigh = static_cast<int32_t>(packed->height);
    rep.bitsPerSample = packed->bitsPerPixel == 1 ? 1 : 8;
    rep.samplesPerPixel = packed->bitsPerPixel == 24 ? 3 : 1;
    rep.colorSpace =
        packed->bitsPerPixel == 24 ? ImageRep::ColorSpace::DeviceRGB : ImageRep::ColorSpace::DeviceWhite;
    rep.bytesPerRow = static_cast<int32_t>(packed->bytesPerRow);
    const double xdpi = packed->xResolution > 0 ? packed->xResolution : kDefaultDpi;
    const double ydpi = packed->yResolution > 0 ? packed->yResolution : kDefaultDpi;
    // The inverse of xResolution(): 2480 pixels at 300 dpi are 595.2 points, and 2480 * 72 / 595.2
    // is 300 again.
    rep.setSize(rep.pixelsWide * 72.0 / xdpi, rep.pixelsHigh * 72.0 / ydpi);
    rep.pixels = std::move(packed->pixels);
    return rep;
}

} // namespace pgw
