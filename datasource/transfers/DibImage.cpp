#include "DibImage.h"

namespace qxds {

size_t DibSize(const SPageBitmap& page) {
    return qx::codec::DibSize(page.width, page.rows, page.BitsPerPixel());
}

bool WriteDib(const SPageBitmap& page, uint8_t* out, size_t outSize) {
    return qx::codec::WriteDib(page.View(), out, outSize);
}

} // namespace qxds
