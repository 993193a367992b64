/*
 * Saves images as raw dumps, BMP, PDF and JPEG files and loads the first two again. The loaders
 * empty the image first, compare the claimed pixel bytes with what the file still holds before
 * allocating the block, and hand over the result only after a complete read, so a failed load
 * leaves an empty image. The BMP and PDF savers first make sure the record still fits its block,
 * since a record can be rewritten in place. Dumps and JPEG files are closed explicitly, so that a
 * failed flush counts as a failed save.
 */
#include "frame/ImgFile.h"

#include "foundation/ByteOrder.h"
#include "frame/BmpFile.h"
#include "frame/ImageInfoRecord.h"
#include "frame/ImageLayout.h"
#include "frame/PixelBlock.h"
#include "platform/pageanalysis/dovlib2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace Kdi::Rasto {
namespace {

// unique_ptr does not call its deleter for a null pointer, so a File whose opening failed needs no
// special care.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const char* path, const char* mode) {
    return File(path != nullptr ? std::fopen(path, mode) : nullptr);
}

bool writeAll(std::FILE* f, const void* data, std::size_t n) {
    // The zero case lets writeDump take a null pixel pointer for record-only files.
    return n == 0 || std::fwrite(data, 1, n, f) == n;
}

bool readAll(std::FILE* f, void* data, std::size_t n) {
    return n == 0 || std::fread(data, 1, n, f) == n;
}

// Closing flushes; a failed flush is a failed write.
bool closeWritten(File& f) {
    // release() empties the File first, so its deleter cannot close the same handle again.
    return std::fclose(f.release()) == 0;
}

// Bytes left from the current position, or -1.
long remainingBytes(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = std::ftell(f);
    // Going back to the starting position lets the caller read on from where it was; in loadKdi
    // that is the first pixel byte after the record.
    if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) {
        return -1;
    }
    return end - here;
}

// The record, then n bytes of pixels (none in a record-only file).
bool writeDump(const char* path, const Kdi::tagIMAGEINFO& info, const unsigned char* pixels, std::size_t n) {
    File f = openFile(path, "wb");
    if (!f) {
        return false;
    }
    uint8_t record[kImageInfoRecordBytes];
    encodeImageInfo(info, record);
    // If a write fails, closeWritten is skipped and the File's deleter closes the handle; whatever
    // was written stays on disk.
    return writeAll(f.get(), record, sizeof(record)) && writeAll(f.get(), pixels, n) && closeWritten(f);
}

// info is left as it was when the record is incomplete.
bool readRecord(std::FILE* f, Kdi::tagIMAGEINFO& info) {
    uint8_t record[kImageInfoRecordBytes];
    if (!readAll(f, record, sizeof(record))) {
        return false;
    }
    info = decodeImageInfo(record);
    return true;
}

const Kdi::tagIMAGEINFO& recordOf(const CImg& image) {
    return *static_cast<const Kdi::tagIMAGEINFO*>(image);
}

// A record read from a file must not claim more pixels than its block.
bool plausibleDump(const Kdi::tagIMAGEINFO& info) {
    if (info.ulSize != Kdi::kImageInfoSize || info.tImageSize == 0) {
        return false;
    }
    // JPEG records carry -1 as height and sync, so describesBlock cannot judge them. Order 2 is
    // neither JPEG nor a known line layout and fails both tests.
    return info.ulRGBOrder >= Kdi::kOrderJpeg || describesBlock(info);
}

using qx::bytes::getLe16;
using qx::bytes::getLe32;

// The largest page side the PDF path takes (34 inches at 300 dpi).
constexpr int32_t kPdfMaxSide = 10200;
// Debug pages are looked at closely: little loss in their JPEG images.
constexpr int32_t kPdfJpegQuality = 95;

constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpInfoHeaderBytes = 40;

// Dots per inch from pixels per metre, rounded to the nearest dot.
int32_t ppmToDpi(int32_t ppm) {
    // 11811 pixels per metre give 2999994, plus 5000 and divided by 10000 is 300 dots per inch.
    // The product is taken in 64 bits because it can exceed 32.
    return static_cast<int32_t>((int64_t(ppm) * 254 + 5000) / 10000);
}

// Gives 0 for a layout that neither the BMP nor the PDF path takes. Order is not looked at, so a
// JPEG record with three 8-bit samples gets 24; the callers rule it out with describesBlock.
int bmpBitCount(const Kdi::tagIMAGEINFO& info) {
    if (info.lSpp == 1 && (info.lBps == 1 || info.lBps == 8)) {
        return info.lBps;
    }
    if (info.lSpp == 3 && info.lBps == 8) {
        return 24;
    }
    return 0;
}

} // namespace

bool CImgFile::saveKdi(const char* path) const {
    const Kdi::tagIMAGEINFO& info = recordOf(*this);
    if (info.ulSize == 0 || isNull()) {
        return false;
    }
    return writeDump(path, info, info.pImg, info.tImageSize);
}

bool CImgFile::loadKdi(const char* path) {
    deleteImg();
    File f = openFile(path, "rb");
    Kdi::tagIMAGEINFO info{};
    if (!f || !readRecord(f.get(), info)) {
        return false;
    }
    // Checked before allocating, so a damaged size word cannot ask for more
    // memory than the file could fill.
    if (!plausibleDump(info) || remainingBytes(f.get()) < long(info.tImageSize)) {
        return false;
    }
    unsigned char* block = allocBlock(info.tImageSize);
    if (block == nullptr) {
        return false;
    }
    if (!readAll(f.get(), block, info.tImageSize)) {
        // No image owns the block yet, so it has to be freed by hand.
        freeBlock(block);
        return false;
    }
    // The decoded pointer is null, so the block is put in before the record is copied over this
    // image's own. deleteImg above made sure that no older block is lost by that.
    info.pImg = block;
    *static_cast<Kdi::tagIMAGEINFO*>(*this) = info;
    return true;
}

bool CImgFile::compKdi(const char* path) const {
    // The dump is loaded whole into a temporary image, which frees its block on return.
    CImgFile other;
    if (isNull() || !other.loadKdi(path)) {
        return false;
    }
    const Kdi::tagIMAGEINFO& a = recordOf(*this);
    const Kdi::tagIMAGEINFO& b = recordOf(other);
    if (a.lXpos != b.lXpos || a.lYpos != b.lYpos || a.lWidth != b.lWidth || a.lSync != b.lSync ||
        a.lBps != b.lBps || a.lSpp != b.lSpp || a.ulRGBOrder != b.ulRGBOrder ||
        a.lXResolution != b.lXResolution || a.lYResolution != b.lYResolution) {
        return false;
    }
    // With equal syncs of 100, a 50-line image and an 80-line dump are compared over the first
    // 5000 bytes.
    return std::memcmp(a.pImg, b.pImg, std::min(a.tImageSize, b.tImageSize)) == 0;
}

bool CImgFile::saveImgInf(const char* path, Kdi::tagIMAGEINFO* info) {
    return info != nullptr && writeDump(path, *info, nullptr, 0);
}

bool CImgFile::loadImgInf(const char* path, Kdi::tagIMAGEINFO* info) {
    if (info == nullptr) {
        return false;
    }
    File f = openFile(path, "rb");
    // A short file leaves the caller's record alone. On success the whole record is replaced and
    // pImg becomes null, so a caller whose record points to a block must keep that pointer
    // elsewhere.
    return f && readRecord(f.get(), *info);
}

bool CImgFile::saveBmp(const char* path) const {
    const Kdi::tagIMAGEINFO& info = recordOf(*this);
    const int bits = bmpBitCount(info);
    if (isNull() || bits == 0 || !describesBlock(info)) {
        return false;
    }
    // One picture row in line order is three stored lines. With a sync of 100, rows are 300 bytes
    // apart, a pixel's next sample is 100 bytes on and the next pixel 1 byte on.
    const bool planes = info.ulRGBOrder == 1 && info.lSpp == 3;
    BmpSource source{info.pImg, info.lWidth, info.lHeight, bits, info.lXResolution, info.lYResolution,
                     std::size_t(info.lSync) * (planes ? 3 : 1),
                     // 1- and 8-bit: only the bytes that hold pixels, the padding stays zero.
                     bits == 24 ? std::size_t(info.lSync)
                                : std::size_t(CImg::calcMinSync(info.lWidth, info.lBps, 1, 0))};
    if (planes) {
        source.sampleStep = std::size_t(info.lSync);
        source.pixelStep = 1;
    }
    return writeBmpFile(path, source);
}

bool CImgFile::loadBmp(const char* path) {
    deleteImg();
    File f = openFile(path, "rb");
    uint8_t head[kBmpFileHeaderBytes + kBmpInfoHeaderBytes];
    if (!f || !readAll(f.get(), head, sizeof(head)) || head[0] != 'B' || head[1] != 'M') {
        return false;
    }
    const uint32_t pixelOffset = getLe32(head + 10);
    const uint8_t* ih = head + kBmpFileHeaderBytes;
    const uint32_t infoBytes = getLe32(ih);
    const int32_t width = static_cast<int32_t>(getLe32(ih + 4));
    const int32_t rawHeight = static_cast<int32_t>(getLe32(ih + 8));
    const uint32_t bits = getLe16(ih + 14);
    const uint32_t compression = getLe32(ih + 16);
    // INT32_MIN is refused because its negation below would overflow. The fields read above need
    // an info header of at least 40 bytes.
    if (infoBytes < kBmpInfoHeaderBytes || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN ||
        compression != 0 || (bits != 1 && bits != 8 && bits != 24)) {
        return false;
    }
    // A positive height means that the file stores the bottom line first, a negative one the top
    // line first.
    const bool bottomUp = rawHeight > 0;
    const int32_t height = bottomUp ? rawHeight : -rawHeight;

    // Palette: index to gray level, from the entries the file holds.
    uint8_t gray[256];
    // These defaults stand for indexes the file's palette does not cover: 8-bit indexes are their
    // own gray level, and in 1-bit files index 0 is white and index 1 black.
    for (int i = 0; i < 256; ++i) {
        gray[i] = static_cast<uint8_t>(bits == 1 ? (i == 0 ? 0xFF : 0) : i);
    }
    if (bits != 24) {
        uint32_t entries = getLe32(ih + 32);
        // A count of 0 means a full palette, 256 entries for 8 bits. Larger counts are cut to the
        // same limit, which keeps the loop below inside gray.
        if (entries == 0 || entries > (1u << bits)) {
            entries = 1u << bits;
        }
        std::vector<uint8_t> palette(entries * 4);
        if (std::fseek(f.get(), long(kBmpFileHeaderBytes + infoBytes), SEEK_SET) != 0 ||
            !readAll(f.get(), palette.data(), palette.size())) {
            return false;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = palette.data() + 4 * i; // blue, green, red, 0
            // The weights add up to 256, so white stays 255 and the result always fits a byte;
            // pure red gives 255 * 77 >> 8 = 76.
            gray[i] = static_cast<uint8_t>((e[2] * 77 + e[1] * 150 + e[0] * 29) >> 8);
        }
    }
    // A set bit is black in our 1-bit images.
    const bool invertBits = bits == 1 && gray[0] < gray[1];

    // File lines are padded to 4 bytes but the image's lines are not: width 10 at 24 bits takes 32
    // bytes in the file and 30 in the image.
    const uint32_t rowBytes = static_cast<uint32_t>(calcSync(width, static_cast<int32_t>(bits)));
    // A -1 from remainingBytes fails this test too, as the product is positive.
    if (std::fseek(f.get(), long(pixelOffset), SEEK_SET) != 0 ||
        remainingBytes(f.get()) < int64_t(rowBytes) * height) {
        return false;
    }
    const int32_t xres = ppmToDpi(static_cast<int32_t>(getLe32(ih + 24)));
    const int32_t yres = ppmToDpi(static_cast<int32_t>(getLe32(ih + 28)));
    // Rows are decoded into a local image, so a read error halfway drops it and this image stays
    // empty.
    CImg image;
    const int32_t spp = bits == 24 ? 3 : 1;
    if (!image.createImg(width, height, bits == 24 ? 8 : static_cast<int32_t>(bits), spp, 0, xres, yres) ||
        image.isNull()) {
        return false;
    }
    Kdi::tagIMAGEINFO& out = *static_cast<Kdi::tagIMAGEINFO*>(image);
    std::vector<uint8_t> row(rowBytes);
    for (int32_t i = 0; i < height; ++i) {
        if (!readAll(f.get(), row.data(), rowBytes)) {
            return false;
        }
        // With height 4 in a bottom-up file, the first line read lands in row 3 and the last in
        // row 0.
        uint8_t* o = out.pImg + std::size_t(bottomUp ? height - 1 - i : i) * out.lSync;
        const std::size_t n = std::size_t(out.lSync);
        if (bits == 24) {
            // createImg chose the smallest sync, here exactly 3 * width, so steps of 3 end at the
            // line's end and the file's padding is not copied.
            for (std::size_t b = 0; b < n; b += 3) { // blue, green, red to red, green, blue
                o[b] = row[b + 2];
                o[b + 1] = row[b + 1];
                o[b + 2] = row[b];
            }
        } else if (bits == 8) {
            for (std::size_t b = 0; b < n; ++b) {
                o[b] = gray[row[b]];
            }
        } else if (invertBits) {
            for (std::size_t b = 0; b < n; ++b) {
                o[b] = static_cast<uint8_t>(~row[b]);
            }
        } else {
            std::memcpy(o, row.data(), n);
        }
        if (bits == 1 && width % 8 != 0) {
            // Clears the unused low bits of the last byte, which the file may hold as ones or the
            // inversion may have set. Width 10 uses 2 bits there, so the mask is 0xFF << 6 cut to
            // 0xC0.
            o[out.lSync - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
        }
    }
    attachImg(image);
    return true;
}

bool CImgFile::savePdf(const char* path) const {
    const Kdi::tagIMAGEINFO& info = recordOf(*this);
    if (path == nullptr || std::strstr(path, ".pdf") == nullptr || isNull() || !describesBlock(info) ||
        info.lWidth <= 0 || info.lHeight <= 0 || info.lWidth > kPdfMaxSide || info.lHeight > kPdfMaxSide) {
        return false;
    }
    const int bits = bmpBitCount(info);
    if (bits == 0) {
        return false;
    }
    DOXPAGE page{info.pImg,
                 info.lSync,
                 info.lWidth,
                 info.lHeight,
                 info.lXResolution,
                 info.lYResolution,
                 bits == 1   ? DOX_IMAGE_BILEVEL
                 : bits == 8 ? DOX_IMAGE_GRAY
                             : DOX_IMAGE_RGB,
                 0,
                 0};
    // Declared outside the branch because page.pixels may point into it until the library calls
    // below are done. 1-bit and 8-bit pages point straight at the image's own block.
    std::vector<uint8_t> bgr;
    if (bits == 24) {
        // The library takes colour as blue, green, red in pixel order.
        const bool planes = info.ulRGBOrder == 1;
        const std::size_t w = std::size_t(info.lWidth);
        const std::size_t stored = std::size_t(info.lSync) * (planes ? 3 : 1);
        const std::size_t sampleStep = planes ? std::size_t(info.lSync) : 1;
        const std::size_t pixelStep = planes ? 1 : 3;
        try {
            // The side limit keeps this at 10200 * 10200 * 3, about 312 million bytes, at most.
            bgr.resize(w * 3 * std::size_t(info.lHeight));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::size_t y = 0; y < std::size_t(info.lHeight); ++y) {
            const uint8_t* in = info.pImg + y * stored;
            uint8_t* out = bgr.data() + y * w * 3;
            for (std::size_t x = 0; x < w; ++x) {
                const uint8_t* px = in + x * pixelStep;
                // With line order and a sync of 100, pixel 5 has red at 5, green at 105 and blue
                // at 205; they go to bytes 17, 16 and 15 of the output row.
                out[3 * x] = px[2 * sampleStep];
                out[3 * x + 1] = px[sampleStep];
                out[3 * x + 2] = px[0];
            }
        }
        page.pixels = bgr.data();
        page.lineBytes = static_cast<int32_t>(w * 3);
    }
    const DOXFORMATMODE format{1, sizeof(DOXFORMATMODE), DOX_PDF_PLAIN, {}};
    const DOXQUALITYMODE quality{1, sizeof(DOXQUALITYMODE), kPdfJpegQuality};
    const DOXAREA area{0, 0, info.lWidth, info.lHeight};
    // The mode is set before the file is opened. From here on, each failure has to go through
    // DOXC_exclose with the discard flag.
    if (DOXC_exmodeset(DOX_PDF_NORMAL, 0, 0) != DOX_OK || DOXC_exopen(path, 0, 0) != DOX_OK) {
        return false;
    }
    if (DOXC_submodeset(DOX_SUB_FORMAT, &format) != DOX_OK ||
        DOXC_submodeset(DOX_SUB_QUALITY, &quality) != DOX_OK || DOXC_spmake(&page, &area) != DOX_OK) {
        DOXC_exclose(DOX_CLOSE_DISCARD);
        return false;
    }
    // The closing call decides the result, so an error that shows up only at the end still makes
    // the save fail.
    return DOXC_exclose(0) == DOX_OK;
}

bool CImgFile::saveJpg(const char* path, int quality) const {
    // Conversion replaces the image it works on, so it runs on a copy. The copy is also empty when
    // memory ran out, which the same test catches.
    CImg copy(*this);
    if (copy.isNull() || !copy.convertToJpg(quality)) {
        return false;
    }
    const Kdi::tagIMAGEINFO& info = recordOf(copy);
    File f = openFile(path, "wb");
    // Only the block is written, with no record in front of it as in a dump.
    return f && writeAll(f.get(), info.pImg, info.tImageSize) && closeWritten(f);
}

int32_t CImgFile::calcSync(int32_t width, int32_t bits) {
    // Width 10 at 1 bit gives 4 bytes. A negative width gives 0, and a line too long for 32 bits
    // gives INT32_MAX instead of wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(alignedLineBytes(width, bits), 0, INT32_MAX));
}

} // namespace Kdi::Rasto
