/*
 * Packs page pixels and other data into the compressed bytes that PDF streams carry. The two image
 * encoders describe the page's rows to the image codecs through one shared view, without copying
 * the pixels, and hand the result over through one helper; Flate data goes straight to zlib.
 * Failure is reported as false, and the caller chooses the error code.
 */
#include "platform/pageanalysis/PdfCodecs.h"

#include "imagecodec/JpegCodec.h"
#include "imagecodec/TiffCodec.h"
#include "platform/pageanalysis/dovlib2.h"

#include <zlib.h>

namespace qx::dox {

namespace {

// The page's rows as the image codecs read them.
qx::codec::PackedView packed(const PdfPageImage& page, uint32_t bitsPerPixel) {
    qx::codec::PackedView view;
    // Tested before the casts below, where a negative size would turn into a huge unsigned one. A
    // page that fails gives the empty default view.
    if (page.width <= 0 || page.height <= 0 || page.lineBytes <= 0 || page.pixels == nullptr)
        return view;
    view.width = uint32_t(page.width);
    view.height = uint32_t(page.height);
    view.bitsPerPixel = bitsPerPixel;
    view.bytesPerRow = size_t(page.lineBytes);
    view.xResolution = page.xResolution;
    view.yResolution = page.yResolution;
    view.pixels = page.pixels;
    view.size = view.bytesPerRow * view.height;
    return view;
}

bool take(std::optional<qx::codec::Bytes>&& bytes, std::vector<uint8_t>& out) {
    if (!bytes) {
        return false;
    }
    // Reached only on success, so a failed image encoding leaves out as it was.
    out = std::move(*bytes);
    return true;
}

} // namespace

bool encodeJpeg(const PdfPageImage& page, int32_t quality, bool highCompression, std::vector<uint8_t>& out) {
    // PdfDocument::codePage cuts tall pages into bands but leaves the width alone, so a page wider
    // than the limit fails here.
    if (page.width <= 0 || page.height <= 0 || page.width > kMaxJpegSide || page.height > kMaxJpegSide) {
        return false;
    }
    const bool colour = page.imageType == DOX_IMAGE_RGB;
    qx::codec::JpegOptions options;
    options.quality = quality;
    options.optimizeCoding = true;
    options.bgr = colour;
    options.fullChroma = !highCompression;
    return take(qx::codec::EncodeJpeg(packed(page, colour ? 24 : 8), options), out);
}

bool encodeGroup4(const PdfPageImage& page, std::vector<uint8_t>& out) {
    qx::codec::TiffOptions options;
    options.compression = qx::codec::TiffCompression::Group4;
    // The fax coder counts runs of 0 as white: exactly our 1-for-black rows.
    options.photometric = qx::codec::TiffPhotometric::MinIsWhite;
    options.fillOrderTag = true;
    options.resolutionTags = false;
    return take(qx::codec::EncodeFaxStrip(packed(page, 1), options), out);
}

bool deflateBytes(const void* data, size_t size, std::vector<uint8_t>& out) {
    // compress2 reads bound as the room available and sets it to the length written; the second
    // resize cuts the buffer to that.
    uLongf bound = compressBound(uLong(size));
    out.resize(bound);
    if (compress2(out.data(), &bound, static_cast<const Bytef*>(data), uLong(size), Z_BEST_COMPRESSION) !=
        Z_OK) {
        return false;
    }
    out.resize(bound);
    return true;
}

} // namespace qx::dox
