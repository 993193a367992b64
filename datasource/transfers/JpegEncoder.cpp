// JPEG data of a page: the image codecs' JPEG with the file transfer's
// choices.
#include "EncodedPage.h"

#include "imagecodec/JpegCodec.h"

namespace qxds {

bool EncodeJpeg(const SPageBitmap& page, std::vector<uint8_t>* out) {
    qx::codec::JpegOptions options;
    options.quality = kFileXferJpegQuality;
    options.dct = qx::codec::JpegDct::Fast;
    std::optional<qx::codec::Bytes> bytes = qx::codec::EncodeJpeg(page.View(), options);
    if (!bytes)
        return false;
    *out = std::move(*bytes);
    return true;
}

} // namespace qxds
