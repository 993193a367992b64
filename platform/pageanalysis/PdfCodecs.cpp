#include "platform/pageanalysis/PdfCodecs.h"

#include "platform/pageanalysis/dovlib2.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

namespace qx::dox {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}

// No C++ object lives in this frame: the codec leaves it by longjmp.
bool jpegInto(const PdfPageImage& page, int32_t quality, bool highCompression, unsigned char** buffer,
              unsigned long* size) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(page.width);
    info.image_height = JDIMENSION(page.height);
    const bool colour = page.imageType == DOX_IMAGE_RGB;
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    if (colour) {
        const int factor = highCompression ? 2 : 1;
        info.comp_info[0].h_samp_factor = factor;
        info.comp_info[0].v_samp_factor = factor;
        for (int c = 1; c < 3; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    info.density_unit = 1;
    info.X_density = UINT16(page.xResolution > 65535 ? 65535 : page.xResolution);
    info.Y_density = UINT16(page.yResolution > 65535 ? 65535 : page.yResolution);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(page.pixels + size_t(info.next_scanline) * size_t(page.lineBytes));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// A TIFF file in memory: libtiff codes the group 4 strip into it.
struct MemoryTiff {
    std::vector<uint8_t> bytes;
    toff_t position = 0;
};

tsize_t tiffRead(thandle_t h, tdata_t data, tsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (m->position >= m->bytes.size()) {
        return 0;
    }
    const size_t n = std::min<size_t>(size_t(size), m->bytes.size() - m->position);
    std::memcpy(data, m->bytes.data() + m->position, n);
    m->position += n;
    return tsize_t(n);
}

tsize_t tiffWrite(thandle_t h, tdata_t data, tsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (m->position + size_t(size) > m->bytes.size()) {
        m->bytes.resize(m->position + size_t(size));
    }
    std::memcpy(m->bytes.data() + m->position, data, size_t(size));
    m->position += size_t(size);
    return size;
}

toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    const toff_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->bytes.size() : 0;
    m->position = base + offset;
    return m->position;
}

int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t h) {
    return static_cast<MemoryTiff*>(h)->bytes.size();
}
int tiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

} // namespace

bool encodeJpeg(const PdfPageImage& page, int32_t quality, bool highCompression, std::vector<uint8_t>& out) {
    if (page.width <= 0 || page.height <= 0 || page.width > kMaxJpegSide || page.height > kMaxJpegSide) {
        return false;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = jpegInto(page, quality, highCompression, &buffer, &size);
    if (ok) {
        out.assign(buffer, buffer + size);
    }
    std::free(buffer);
    return ok;
}

bool encodeGroup4(const PdfPageImage& page, std::vector<uint8_t>& out) {
    MemoryTiff memory;
    TIFF* tiff = TIFFClientOpen("page", "w", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                tiffMap, tiffUnmap);
    if (!tiff) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // The fax coder counts runs of 0 as white: exactly our 1-for-black rows.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
    const size_t rowBytes = (size_t(page.width) + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    bool ok = true;
    for (int32_t y = 0; ok && y < page.height; ++y) {
        std::memcpy(row.data(), page.pixels + size_t(y) * size_t(page.lineBytes), rowBytes);
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    if (!ok) {
        return false;
    }
    // The one strip of the file is the group 4 data.
    memory.position = 0;
    tiff = TIFFClientOpen("page", "r", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                          tiffUnmap);
    if (!tiff) {
        return false;
    }
    const tmsize_t size = TIFFRawStripSize(tiff, 0);
    if (size > 0) {
        out.resize(size_t(size));
        ok = TIFFReadRawStrip(tiff, 0, out.data(), size) == size;
    } else {
        ok = false;
    }
    TIFFClose(tiff);
    return ok;
}

bool deflateBytes(const void* data, size_t size, std::vector<uint8_t>& out) {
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
