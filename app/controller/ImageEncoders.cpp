/*
 * Turns in-memory page bitmaps into TIFF, JPEG or PNG bytes, and reads a TIFF file back into a
 * bitmap. The three encoders check the bitmap's geometry against its buffer first, because the
 * image libraries then read rows through raw pointers with no bounds of their own. Output goes to
 * memory through callbacks (TIFF, PNG) or a library-allocated buffer (JPEG). Library errors become
 * an empty optional: libjpeg and libpng jump back to a setjmp point, while libtiff reports through
 * return values. Decoding builds its bitmap with the same factory that enforces the supported
 * depths and the size limit.
 */
#include "app/controller/ImageEncoders.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace pgw {

namespace {

// Above this a page is no scanned page (a 600-dpi page 30 m long).
constexpr int64_t kMaxPixelsPerSide = 1 << 20;

// Rows are rounded up to whole bytes, so a 1-bit row 10 pixels wide needs (10 + 7) / 8 = 2 bytes.
// A longer row is accepted as padding. The buffer must cover the full stride times the height, and
// that product is taken in size_t because it can exceed 32 bits.
bool validRep(const ImageRep& rep) {
    if (rep.pixelsWide <= 0 || rep.pixelsHigh <= 0 || rep.pixelsWide > kMaxPixelsPerSide ||
        rep.pixelsHigh > kMaxPixelsPerSide) {
        return false;
    }
    int64_t minRow = (int64_t(rep.pixelsWide) * rep.bitsPerPixel() + 7) / 8;
    return rep.bytesPerRow >= minRow && rep.pixels.size() >= size_t(rep.bytesPerRow) * size_t(rep.pixelsHigh);
}

// ---- TIFF in memory ----

struct MemoryFile {
    Bytes data;
    uint64_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<MemoryFile*>(h);
    // The position may lie beyond the end after a seek; that counts as zero bytes available
    // instead of wrapping the unsigned subtraction.
    uint64_t avail = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    size_t take = static_cast<size_t>(std::min<uint64_t>(avail, static_cast<uint64_t>(n)));
    std::memcpy(buf, m->data.data() + m->pos, take);
    m->pos += take;
    return static_cast<tsize_t>(take);
}

// Overwrites in place and grows the buffer only when the write ends past it, since libtiff goes
// back to patch offsets it wrote earlier. A gap left by a seek is filled with zeros by resize.
// Running out of memory is reported as a short write, because an exception must not travel through
// libtiff's C frames.
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<MemoryFile*>(h);
    size_t len = static_cast<size_t>(n);
    try {
        if (m->pos + len > m->data.size()) {
            m->data.resize(m->pos + len);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(m->data.data() + m->pos, buf, len);
    m->pos += len;
    return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
    // Seeking past the end is allowed and does not grow the data; only a later write does. An
    // offset that stands for a negative number still works through unsigned wraparound.
    m->pos = base + off;
    return m->pos;
}

// Nothing to release: the MemoryFile belongs to the caller, who takes the bytes out after
// TIFFClose.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->data.size();
}
// Returning 0 says that mapping is not available, so libtiff falls back to the read callback.
int memMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}

// ---- JPEG ----

struct JpegTrap {
    // Must stay the first member: jpegFatal casts the jpeg_error_mgr pointer held by libjpeg back
    // to the enclosing JpegTrap.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would exit the process. An error_exit handler must not
// return, so it jumps to the setjmp in compressJpeg.
void jpegFatal(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegTrap*>(cinfo->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}

// Runs the whole compression inside one frame without C++ objects, as
// longjmp requires.
bool compressJpeg(const ImageRep& rep, int quality, unsigned char** out, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JpegTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = jpegFatal;
    trap.mgr.emit_message = jpegQuiet;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With *out null on entry, libjpeg allocates the buffer with malloc and stores its address and
    // length through these pointers when compression finishes. Releasing it is up to the caller.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(rep.pixelsWide);
    cinfo.image_height = static_cast<JDIMENSION>(rep.pixelsHigh);
    cinfo.input_components = rep.samplesPerPixel;
    cinfo.in_color_space = rep.samplesPerPixel == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space to be set already, as it picks the JPEG colour space from it. It also
    // resets quality and density, so those are set afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1; // dots per inch
    // JFIF stores density as a 16-bit integer, hence the rounding and the clamp; 299.6 dpi is
    // written as 300.
    cinfo.X_density = static_cast<UINT16>(std::clamp<long>(std::lround(rep.xResolution()), 1, 65535));
    cinfo.Y_density = static_cast<UINT16>(std::clamp<long>(std::lround(rep.yResolution()), 1, 65535));
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rep.row(static_cast<int32_t>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- PNG ----

void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}
void pngFlush(png_structp) {}
void pngWarning(png_structp, png_const_charp) {}
// libpng requires that its error handler never return; this one resumes at the setjmp in
// compressPng, which destroys the structs and reports failure.
void pngFatal(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

bool compressPng(const ImageRep& rep, Bytes* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFatal, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    int colorType = rep.samplesPerPixel == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(rep.pixelsWide),
                 static_cast<png_uint_32>(rep.pixelsHigh), rep.bitsPerSample, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const double inchesPerMetre = 1.0 / 0.0254;
    // PNG records resolution in pixels per metre: 300 dpi becomes 300 / 0.0254 = 11811.02, stored
    // as 11811. It has to be set before png_write_info, which emits the chunk.
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(rep.xResolution() * inchesPerMetre)),
                 static_cast<png_uint_32>(std::lround(rep.yResolution() * inchesPerMetre)),
                 PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int32_t y = 0; y < rep.pixelsHigh; ++y) {
        png_write_row(png, rep.row(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// Creates a zero-filled bitmap, which is black in the gray, bilevel and RGB layouts. A bytesPerRow
// of 0 asks for the tightest row, for example 300 bytes for 100 pixels at 24 bits; a value too
// small for the width, negative ones included, is refused. A failed allocation also gives an empty
// result.
std::optional<ImageRep> ImageRep::make(int32_t width, int32_t height, int32_t bitsPerPixel,
                                       int32_t bytesPerRow) {
    if (width <= 0 || height <= 0 || width > kMaxPixelsPerSide || height > kMaxPixelsPerSide ||
        (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)) {
        return std::nullopt;
    }
    int64_t minRow = (int64_t(width) * bitsPerPixel + 7) / 8;
    if (bytesPerRow == 0) {
        bytesPerRow = static_cast<int32_t>(minRow);
    }
    if (bytesPerRow < minRow) {
        return std::nullopt;
    }
    ImageRep rep;
    rep.pixelsWide = width;
    rep.pixelsHigh = height;
    rep.bitsPerSample = bitsPerPixel == 1 ? 1 : 8;
    rep.samplesPerPixel = bitsPerPixel == 24 ? 3 : 1;
    rep.colorSpace = bitsPerPixel > 23 ? ColorSpace::DeviceRGB : ColorSpace::DeviceWhite;
    rep.bytesPerRow = bytesPerRow;
    try {
        rep.pixels.assign(size_t(bytesPerRow) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return rep;
}

std::optional<Bytes> ImageEncoders::tiffRepresentation(const ImageRep& rep, TiffCompression compression) {
    if (!validRep(rep)) {
        return std::nullopt;
    }
    MemoryFile mem;
    TIFF* tif =
        TIFFClientOpen("page", "w", &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
    if (!tif) {
        return std::nullopt;
    }
    bool bilevel = rep.bitsPerSample == 1;
    // Fax coding is defined for 1-bit images only, so a gray or colour page is written
    // uncompressed even when a CCITT scheme was asked for.
    uint16_t scheme = COMPRESSION_NONE;
    if (bilevel && compression == TiffCompression::CCITTGroup4) {
        scheme = COMPRESSION_CCITTFAX4;
    } else if (bilevel && compression == TiffCompression::CCITTGroup3) {
        scheme = COMPRESSION_CCITTFAX3;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rep.pixelsWide));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rep.pixelsHigh));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(rep.bitsPerSample));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(rep.samplesPerPixel));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 rep.colorSpace == ImageRep::ColorSpace::DeviceRGB ? PHOTOMETRIC_RGB
                                                                   : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, scheme);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(rep.xResolution()));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(rep.yResolution()));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Fax-coded pages are one strip, as fax readers expect; others in strips of about 64 KiB.
    uint32_t rowsPerStrip = scheme == COMPRESSION_NONE
                                ? std::max<uint32_t>(1, 65536u / uint32_t(std::max(rep.bytesPerRow, 1)))
                                : uint32_t(rep.pixelsHigh);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    bool ok = true;
    // Whole strips at once; neither fax coding nor plain strips change the
    // rows they are given (no predictor, 8-bit samples).
    uint8_t* pixels = const_cast<uint8_t*>(rep.pixels.data());
    for (uint32_t y = 0, strip = 0; ok && y < uint32_t(rep.pixelsHigh); y += rowsPerStrip, ++strip) {
        // The last strip may be shorter: 3300 rows in strips of 205 leave 20 rows for the
        // seventeenth.
        uint32_t rows = std::min(rowsPerStrip, uint32_t(rep.pixelsHigh) - y);
        ok = TIFFWriteEncodedStrip(tif, strip, pixels + size_t(y) * size_t(rep.bytesPerRow),
                                   tmsize_t(rows) * rep.bytesPerRow) >= 0;
    }
    // The directory is written explicitly because TIFFClose returns nothing, so a failure there
    // would go unnoticed.
    ok = ok && TIFFWriteDirectory(tif) == 1;
    // Close before touching mem.data, since libtiff can still call back into mem until then.
    TIFFClose(tif);
    if (!ok) {
        return std::nullopt;
    }
    return std::move(mem.data);
}

// Maps a 0 to 1 factor to libjpeg's 1 to 100 scale: 0.85 gives 85, 0 gives 1, and 1.5 is held at
// 100.
int ImageEncoders::jpegQuality(double factor) {
    return static_cast<int>(std::clamp<long>(std::lround(factor * 100.0), 1, 100));
}

std::optional<Bytes> ImageEncoders::jpegRepresentation(const ImageRep& rep, double factor) {
    if (!validRep(rep) || rep.bitsPerSample != 8 || (rep.samplesPerPixel != 1 && rep.samplesPerPixel != 3)) {
        return std::nullopt;
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool ok = compressJpeg(rep, jpegQuality(factor), &out, &size);
    std::optional<Bytes> result;
    if (ok && out && size > 0) {
        try {
            result.emplace(out, out + size);
        } catch (const std::bad_alloc&) {
            result.reset();
        }
    }
    std::free(out);
    return result;
}

// Gray is passed on at its own depth, so bilevel pages stay 1-bit. RGB must be 8 bits per sample,
// as PNG has no truecolour format with fewer.
std::optional<Bytes> ImageEncoders::pngRepresentation(const ImageRep& rep) {
    if (!validRep(rep) || (rep.samplesPerPixel != 1 && rep.samplesPerPixel != 3) ||
        (rep.samplesPerPixel == 3 && rep.bitsPerSample != 8)) {
        return std::nullopt;
    }
    Bytes out;
    if (!compressPng(rep, &out) || out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::optional<ImageRep> ImageEncoders::decodeTIFF(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        return std::nullopt;
    }
    // These starting values stand when a tag is absent; a file without width or height therefore
    // keeps 0 and is rejected as unsupported.
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    bool supported = planar == PLANARCONFIG_CONTIG && w > 0 && h > 0 &&
                     ((bps == 1 && spp == 1) || (bps == 8 && (spp == 1 || spp == 3)));
    // Only the supported depths are multiplied: the file's words may be anything.
    int32_t bpp = supported ? bps * spp : 0;
    std::optional<ImageRep> rep;
    if (supported) {
        // Oversized dimensions are cut to one above the limit, which make refuses. A plain cast
        // could turn a huge unsigned value into a negative number.
        rep = ImageRep::make(int32_t(std::min<uint32_t>(w, kMaxPixelsPerSide + 1)),
                             int32_t(std::min<uint32_t>(h, kMaxPixelsPerSide + 1)), bpp);
    }
    // TIFFReadScanline writes a full scanline with no knowledge of the buffer, so its size must
    // equal the row length exactly.
    if (rep && TIFFScanlineSize64(tif) == uint64_t(rep->bytesPerRow)) {
        for (int32_t y = 0; y < rep->pixelsHigh; ++y) {
            // One unreadable row discards the whole page instead of returning a partly black one.
            // Tiled files end up here too, since libtiff refuses to read them by scanline.
            if (TIFFReadScanline(tif, rep->row(y), uint32_t(y), 0) != 1) {
                rep.reset();
                break;
            }
        }
    } else {
        rep.reset();
    }
    if (rep && spp == 1 && photometric == PHOTOMETRIC_MINISWHITE) {
        // Our gray and bilevel bitmaps count up towards white.
        for (uint8_t& b : rep->pixels) {
            b = static_cast<uint8_t>(~b);
        }
    }
    if (rep) {
        float xres = 0.0f, yres = 0.0f;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Dots per centimetre times 2.54 give dots per inch: 118.11 becomes about 300.
        double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        double xdpi = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0 ? xres * perInch : 72.0;
        double ydpi = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && yres > 0 ? yres * perInch : 72.0;
        // The size is in points of 1/72 inch: 2550 pixels at 300 dpi make 612 points. Where the
        // resolution is missing or not positive, 72 dpi applies and one pixel equals one point.
        rep->setSize(rep->pixelsWide * 72.0 / xdpi, rep->pixelsHigh * 72.0 / ydpi);
    }
    TIFFClose(tif);
    return rep;
}

} // namespace pgw
