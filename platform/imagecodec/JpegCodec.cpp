/*
 * Compresses a packed page to a JFIF file in memory. EncodeJpeg checks the page, holds the row
 * buffer and the output memory, and passes raw pointers to Compress, which drives libjpeg. A
 * libjpeg error runs Fatal, which jumps back to the setjmp branch in Compress, so the failure
 * comes out as a plain false.
 */
#include "imagecodec/JpegCodec.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace qx::codec {

namespace {

// manager comes first so that libjpeg's pointer to it is also a pointer to the Trap; the cast in
// Fatal depends on that order.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process, and its replacement must not return, hence the
// jump.
[[noreturn]] void Fatal(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Trap*>(cinfo->err)->jump, 1);
}
void Quiet(j_common_ptr, int) {}

// The JFIF field has 16 bits: 0 dpi goes in as 1, and values above 65535 as 65535.
UINT16 Density(double dpi) {
    return static_cast<UINT16>(std::clamp<long>(std::lround(dpi), 1, 65535));
}

// No C++ object lives in this frame: libjpeg leaves it by longjmp.  gray
// has room for one row of a 1-bit page.
bool Compress(const PackedView& page, const JpegOptions& options, uint8_t* gray, unsigned char** buffer,
              unsigned long* size) {
    jpeg_compress_struct cinfo;
    Trap trap;
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Fatal;
    trap.manager.emit_message = Quiet;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    const bool colour = page.bitsPerPixel == 24;
    cinfo.image_width = page.width;
    cinfo.image_height = page.height;
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = !colour ? JCS_GRAYSCALE : options.bgr ? JCS_EXT_BGR : JCS_RGB;
    // Picks its defaults from in_color_space and overwrites the settings made below, so it has to
    // stand between the two.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(options.quality, 1, 100), TRUE);
    cinfo.dct_method = options.dct == JpegDct::Fast ? JDCT_IFAST : JDCT_ISLOW;
    cinfo.restart_in_rows = std::max(options.restartRows, 0);
    cinfo.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    // By default component 0, the luma, has factors of 2 by 2 against 1 by 1 for chroma; lowering
    // it to 1 by 1 gives all three the same resolution.
    if (colour && options.fullChroma) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = Density(page.xResolution);
    cinfo.Y_density = Density(page.yResolution);
    jpeg_start_compress(&cinfo, TRUE);
    const uint8_t one = options.oneIsWhite ? 255 : 0;
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = page.Row(cinfo.next_scanline);
        JSAMPROW row = const_cast<JSAMPROW>(src);
        if (page.bitsPerPixel == 1) {
            // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
            for (uint32_t x = 0; x < page.width; ++x)
                gray[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? one : static_cast<uint8_t>(255 - one);
            row = gray;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::optional<Bytes> EncodeJpeg(const PackedView& page, const JpegOptions& options) {
    if (!Valid(page) || page.width > JPEG_MAX_DIMENSION || page.height > JPEG_MAX_DIMENSION)
        return std::nullopt;
    std::optional<Bytes> out;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    try {
        // Allocated here and not in Compress, because a longjmp would skip the vector's
        // destructor.
        std::vector<uint8_t> gray(page.bitsPerPixel == 1 ? page.width : 0);
        if (Compress(page, options, gray.data(), &buffer, &size) && buffer != nullptr && size > 0)
            out.emplace(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        out.reset();
    }
    // jpeg_mem_dest allocates with malloc, hence free, which accepts null.
    std::free(buffer);
    return out;
}

} // namespace qx::codec
