// JPEG data of a page, through the image library's in-memory coder.
#include "EncodedPage.h"

#include "frame/JpegCoder.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace qxds {

namespace {

// The coder's first block; it grows the output on its own.
constexpr size_t kFirstBlock = 64 * 1024;

// A black-and-white row as gray bytes: 0 black, 255 white.
void ExpandBits(const uint8_t* src, uint32_t width, uint8_t* dst) {
    // The leftmost pixel is the top bit: pixel 10 is in byte 1, shifted down by 5.
    for (uint32_t x = 0; x < width; ++x)
        dst[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
}

} // namespace

bool EncodeJpeg(const SPageBitmap& page, std::vector<uint8_t>* out) {
    // An empty page has nothing to code, and the upper limit also keeps the casts to int below in
    // range.
    if (page.width == 0 || page.rows == 0 || page.width > JPEG_MAX_DIMENSION ||
        page.rows > JPEG_MAX_DIMENSION)
        return false;
    try {
        const bool bw = page.pixelType == TWPT_BW;
        const int components = page.pixelType == TWPT_RGB ? 3 : 1;
        std::vector<uint8_t> block(kFirstBlock);
        // Holds one expanded row, reused down a black-and-white page; other pages are coded
        // straight from their own pixels.
        std::vector<uint8_t> gray(bw ? page.width : 0);
        unsigned char* buffer = block.data();
        unsigned long size = block.size();
        jpeg_compress_struct coder{};
        jpeg_error_mgr err{};
        jmp_buf jump;
        createErrorMgr(&coder, &err, &jump);
        if (initJpegCompress(&coder, &buffer, &size, kFileXferJpegQuality, static_cast<int>(page.width),
                             static_cast<int>(page.rows), components,
                             static_cast<int>(std::lround(page.xResolution)),
                             static_cast<int>(std::lround(page.yResolution))) != 0)
            return false;
        bool ok = true;
        for (uint32_t y = 0; ok && y < page.rows; ++y) {
            auto* row = const_cast<uint8_t*>(page.Row(y));
            if (bw) {
                ExpandBits(row, page.width, gray.data());
                row = gray.data();
            }
            // The length follows the buffer handed over: a 20-pixel black-and-white row is 20 gray
            // bytes here, while bytesPerRow measures its packed bits.
            ok =
                compressToJpegFile(&coder, static_cast<int>(bw ? page.width : page.bytesPerRow), 1, row) == 0;
        }
        // A failed step has destroyed the coder already.
        ok = ok && termJpegCompress(&coder) == 0;
        // By now size is the length of the coded data, no longer that of the first block. After a
        // failed step out keeps what it held.
        if (ok)
            out->assign(buffer, buffer + size);
        // Once the data outgrows the first block, buffer points to memory the coder allocated,
        // which must be freed here, after the copy above; the vector releases the first block
        // itself.
        if (buffer != block.data())
            std::free(buffer);
        return ok;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qxds
