// TIFF data of a page, written by libtiff into memory.
#include "EncodedPage.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace qxds {

namespace {

// libtiff's file, as a growing block of memory.
struct MemoryFile {
    // The caller's output vector, borrowed for the time the TIFF is open. Its size is the file's
    // length, so no separate length has to be kept in step.
    std::vector<uint8_t>* bytes;
    // Reads, writes and seeks share this position. It may lie past the end after a seek: a read
    // there gives 0 bytes, and a write first fills the gap with zeros.
    toff_t at = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->at >= f->bytes->size())
        return 0;
    // A read is cut to what remains: with 100 bytes held and the position at 90, a request for 20
    // copies 10 and leaves the position at 100.
    const size_t n = std::min<size_t>(static_cast<size_t>(size), f->bytes->size() - f->at);
    std::memcpy(buf, f->bytes->data() + f->at, n);
    f->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    try {
        // The block grows only when the write ends past it, so going back to rewrite earlier bytes
        // keeps what follows them. Ten bytes at position 95 of 100 make it 105 long.
        const size_t end = static_cast<size_t>(f->at) + static_cast<size_t>(size);
        if (end > f->bytes->size())
            f->bytes->resize(end);
    } catch (const std::bad_alloc&) {
        // An exception must not travel through libtiff's C code, so running out of memory becomes
        // a failed write.
        return -1;
    }
    std::memcpy(f->bytes->data() + f->at, buf, static_cast<size_t>(size));
    f->at += static_cast<toff_t>(size);
    return size;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    // Offsets are unsigned, but a step back still works because the sum wraps: from 100, an offset
    // of -20 gives 80.
    const toff_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes->size() : 0;
    f->at = base + off;
    return f->at;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes->size();
}

int MapProc(thandle_t, void**, toff_t*) {
    // Zero says the file cannot be mapped, which sends libtiff to ReadProc instead.
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages would go to the host's standard error; the result says enough.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) {
    // A result other than zero marks the message as handled, so libtiff does not pass it on to its
    // global handler.
    return 1;
}

bool WriteRows(TIFF* tif, const SPageBitmap& page) {
    // Rows go through a copy because libtiff takes a writable buffer and the page is const. The
    // row must be at least as long as the scanline that the width and sample tags describe.
    std::vector<uint8_t> row(page.bytesPerRow);
    for (uint32_t y = 0; y < page.rows; ++y) {
        const uint8_t* src = page.Row(y);
        if (page.pixelType == TWPT_BW) {
            // The transfer's 0 is black; the file's 1 is.
            for (uint32_t i = 0; i < page.bytesPerRow; ++i)
                row[i] = static_cast<uint8_t>(~src[i]);
        } else {
            std::memcpy(row.data(), src, page.bytesPerRow);
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return false;
    }
    return true;
}

} // namespace

bool EncodeTiff(const SPageBitmap& page, std::vector<uint8_t>* out) {
    if (page.width == 0 || page.rows == 0)
        return false;
    try {
        out->clear();
        MemoryFile file{out};
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr)
            return false;
        TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
        TIFF* tif = TIFFClientOpenExt("page", "w", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                      MapProc, UnmapProc, options);
        // The handlers are taken over when the file is opened, so the options can go at once,
        // before the test that may return early.
        TIFFOpenOptionsFree(options);
        if (tif == nullptr)
            return false;
        const bool bw = page.pixelType == TWPT_BW;
        const uint16_t samples = page.pixelType == TWPT_RGB ? 3 : 1;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.rows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bw ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     bw             ? PHOTOMETRIC_MINISWHITE
                     : samples == 3 ? PHOTOMETRIC_RGB
                                    : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, bw ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
        // Group 4 codes the page as one strip; raw rows go in strips of about 8 KB.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, bw ? page.rows : TIFFDefaultStripSize(tif, 0));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.yResolution);
        // The directory is written here rather than left to TIFFClose, so that its failure reaches
        // the result.
        const bool written = WriteRows(tif, page) && TIFFWriteDirectory(tif);
        TIFFClose(tif);
        return written;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qxds
