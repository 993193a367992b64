// TIFF data of a page: the image codecs' TIFF with the file transfer's
// choices.
#include "EncodedPage.h"

#include "imagecodec/TiffCodec.h"

namespace qxds {

bool EncodeTiff(const SPageBitmap& page, std::vector<uint8_t>* out) {
    qx::codec::TiffOptions options;
    if (page.pixelType == TWPT_BW) {
        // The transfer's 0 is black; the file's 1 is, as fax readers expect.
        options.compression = qx::codec::TiffCompression::Group4;
        options.photometric = qx::codec::TiffPhotometric::MinIsWhite;
        options.invertSamples = true;
    }
    std::optional<qx::codec::Bytes> bytes = qx::codec::EncodeTiff(page.View(), options);
    if (!bytes)
        return false;
    *out = std::move(*bytes);
    return true;
}

} // namespace qxds
