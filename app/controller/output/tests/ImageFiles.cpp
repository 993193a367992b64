/*
 * Writes small TIFF files through libtiff and reads TIFF, JPEG and PNG files back through libtiff,
 * libjpeg and libpng into plain structs that tests can compare. A page usually starts in
 * patternPage, goes to disk through writeTiff and can come back through readTiff, one TiffPage for
 * each directory. The JPEG and PNG readers open the file, hand it to a decode helper and close it
 * whether or not decoding worked. Both libraries report fatal errors by longjmp, so each helper
 * sets its return point before decoding starts and fills objects its caller owns. A file that
 * cannot be opened gives an empty result, not an error.
 */
#include "ImageFiles.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace pgw::test {

void writeTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigEndian) {
    // In libtiff's mode string the "b" asks for big-endian byte order; it does not mean binary
    // mode as it does for fopen.
    TIFF* tif = TIFFOpen(path.c_str(), bigEndian ? "wb" : "w");
    if (!tif) {
        return;
    }
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (!p.documentName.empty()) {
            TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, p.documentName.c_str());
        }
        // The whole page goes into a single strip, since a strip holds as many rows as the page
        // has.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        // Rows are packed and padded to a whole byte: 10 bilevel pixels take (10 + 7) / 8 = 2
        // bytes. The page's pixels must hold height times this many bytes, or the copy below runs
        // past their end.
        size_t rowBytes = (size_t(p.width) * p.bitsPerSample * p.samplesPerPixel + 7) / 8;
        for (uint32_t y = 0; y < p.height; ++y) {
            // libtiff may swap bytes within the buffer it is given, so each row is written from a
            // copy and the caller's page stays as it was.
            std::vector<uint8_t> row(p.pixels.begin() + y * rowBytes, p.pixels.begin() + (y + 1) * rowBytes);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        // Ends this page and starts an empty directory, so every tag has to be set again for the
        // next page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

std::vector<TiffPage> readTiff(const std::string& path) {
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        return pages;
    }
    // TIFFOpen has already loaded the first directory, so the body runs once before
    // TIFFReadDirectory moves on; that call returns 0 after the last one.
    do {
        TiffPage p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        // The Defaulted calls supply the TIFF default when a tag is absent; the plain calls leave
        // the TiffPage initial value, such as 0 for a missing resolution.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xResolution);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yResolution);
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolutionUnit);
        char* name = nullptr;
        if (TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &name) && name) {
            // The string belongs to the open TIFF handle, so it is copied before the next
            // directory is read.
            p.documentName = name;
        }
        tmsize_t rowBytes = TIFFScanlineSize(tif);
        p.pixels.resize(size_t(rowBytes) * p.height);
        for (uint32_t y = 0; y < p.height; ++y) {
            if (TIFFReadScanline(tif, p.pixels.data() + y * rowBytes, y, 0) != 1) {
                // A row that fails to decode empties the pixels but keeps the page, so its tags
                // and the page count can still be checked.
                p.pixels.clear();
                break;
            }
        }
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

TiffPage patternPage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, int seed) {
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bitsPerSample = bits;
    p.samplesPerPixel = samples;
    // Three samples make an RGB page; any other count is marked as gray with 0 as black.
    p.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    p.xResolution = 300;
    p.yResolution = 300;
    size_t rowBytes = (size_t(width) * bits * samples + 7) / 8;
    p.pixels.resize(rowBytes * height);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        // For a row of 8 bytes and seed 1, byte 9 is 9 * 7 + 31 + 1 * 3 = 97. As 31 is odd, seeds
        // less than 256 apart differ in every byte. The padding bits of a bilevel row get the
        // pattern too.
        p.pixels[i] = static_cast<uint8_t>((i * 7 + size_t(seed) * 31 + i / rowBytes * 3) & 0xFF);
    }
    return p;
}

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpegFatal casts that to
// the whole trap.
struct JpegTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return, so it jumps back into decodeJpeg.
void jpegFatal(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegTrap*>(c->err)->jump, 1);
}

// The pixel vector belongs to readJpeg, so a longjmp out of libjpeg passes over no destructor in
// this frame.
bool decodeJpeg(FILE* f, DecodedImage* out, std::vector<uint8_t>* pixels) {
    jpeg_decompress_struct cinfo;
    JpegTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = jpegFatal;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    out->components = cinfo.output_components;
    out->bitDepth = 8;
    // Only unit 1 means dots per inch; a file with another unit reports 0.
    out->xDpi = cinfo.density_unit == 1 ? cinfo.X_density : 0;
    out->yDpi = cinfo.density_unit == 1 ? cinfo.Y_density : 0;
    pixels->resize(size_t(out->width) * out->components * out->height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels->data() + size_t(cinfo.output_scanline) * out->width * out->components;
        // Each call advances output_scanline, which both ends the loop and places the next row.
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

DecodedImage readJpeg(const std::string& path) {
    DecodedImage img;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return img;
    }
    std::vector<uint8_t> pixels;
    if (decodeJpeg(f, &img, &pixels)) {
        img.pixels = std::move(pixels);
    } else {
        // The size may already be filled in when decoding fails, so everything is reset and a
        // failure shows as width 0.
        img = {};
    }
    fclose(f);
    return img;
}

namespace {

// No transformations are requested, so pixels keep the file's own form: packed bits, palette
// indexes, and 16-bit samples with the high byte first.
bool decodePng(FILE* f, DecodedImage* img) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no handlers given at creation, libpng's own error handler jumps here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    img->width = int(png_get_image_width(png, info));
    img->height = int(png_get_image_height(png, info));
    img->bitDepth = png_get_bit_depth(png, info);
    img->components = png_get_channels(png, info);
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xr, &yr, &unit) && unit == PNG_RESOLUTION_METER) {
        img->xDpi = xr;
        img->yDpi = yr;
    }
    size_t rowBytes = png_get_rowbytes(png, info);
    img->pixels.resize(rowBytes * img->height);
    for (int y = 0; y < img->height; ++y) {
        png_read_row(png, img->pixels.data() + rowBytes * y, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

DecodedImage readPng(const std::string& path) {
    DecodedImage img;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return img;
    }
    if (!decodePng(f, &img)) {
        // Drops a size or partly read rows left by a failed decode.
        img = {};
    }
    fclose(f);
    return img;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace pgw::test
