#include "frame/ImgJpg.h"

#include "frame/ImageLayout.h"
#include "frame/PixelBlock.h"
#include "frame/RastoLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <memory>

namespace Kdi::Rasto {
namespace {

const char* const kCompress = "Compress";
const char* const kDecompress = "Decompress";

bool codable(const CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<const Kdi::tagIMAGEINFO*>(image);
    return !image.isNull() && info.ulRGBOrder == 0 && info.lBps == 8 && (info.lSpp == 1 || info.lSpp == 3) &&
           describesBlock(info);
}

// The image's block is replaced by block; the caller has set the record.
void replaceBlock(Kdi::tagIMAGEINFO& info, unsigned char* block) {
    freeBlock(info.pImg);
    info.pImg = block;
}

struct FreeBlock {
    void operator()(unsigned char* p) const { freeBlock(p); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

// A decoder from its init call on; dropped unfinished when it is left
// before its term call.
struct Decoder {
    jpeg_decompress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump{};
    bool live = false; // false once a wrapper has destroyed the coder

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (live) {
            jpeg_destroy_decompress(&coder);
        }
    }
};

// Lines decoded from data the stream really holds: libjpeg pads a short
// stream with filler rows and reports the end of its data only by a warning.
int32_t linesWithData(const jpeg_decompress_struct& coder) {
    const int64_t rowsWithData = int64_t(coder.input_iMCU_row) - 1;
    return static_cast<int32_t>(std::max<int64_t>(0, rowsWithData * coder.max_v_samp_factor * DCTSIZE));
}

// Reads up to `lines` lines one at a time, stopping where the stream's data
// end, and returns how many lines hold data; -1 when the coder failed (the
// wrapper destroyed it).
int32_t readLines(Decoder& d, int32_t lines, std::size_t stride, unsigned char* block) {
    int32_t withData = lines;
    long warnings = d.err.num_warnings;
    for (int32_t y = 0; y < withData && d.coder.output_scanline < d.coder.output_height; ++y) {
        if (decompressFromJpegFile(&d.coder, static_cast<int>(stride), 1, block + std::size_t(y) * stride) !=
            0) {
            d.live = false;
            return -1;
        }
        if (d.err.num_warnings != warnings) {
            warnings = d.err.num_warnings;
            if (d.coder.unread_marker == JPEG_EOI) {
                withData = std::min(withData, linesWithData(d.coder));
            }
        }
    }
    return std::min<int32_t>(withData, static_cast<int32_t>(d.coder.output_scanline));
}

} // namespace

bool CImgJpg::Compress(CImg& image, int quality) {
    Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.ulRGBOrder >= Kdi::kOrderJpeg) {
        return true;
    }
    if (info.ulRGBOrder == 1) {
        return false;
    }
    // The coder reads lWidth x lSpp bytes of 8-bit samples per line.
    if (!codable(image)) {
        Kdi::KdiLogger::writeLog("%s unsupported image (bps %d, spp %d, order %u)", kCompress, info.lBps,
                                 info.lSpp, info.ulRGBOrder);
        return false;
    }

    // A JPEG page is almost always smaller than the raw page, so a block of
    // the raw size rarely has to grow; it becomes the image's block and gives
    // back its unused tail afterwards, so the JPEG bytes are never copied.
    unsigned char* first = allocBlock(info.tImageSize);
    if (first == nullptr) {
        Kdi::KdiLogger::writeLog("%s nomemory", kCompress);
        return false;
    }
    unsigned char* out = first;
    unsigned long outSize = info.tImageSize;

    jpeg_compress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump;
    createErrorMgr(&coder, &err, &jump);
    const char* failed = nullptr;
    if (initJpegCompress(&coder, &out, &outSize, quality, info.lWidth, info.lHeight, info.lSpp,
                         info.lXResolution, info.lYResolution) != 0) {
        failed = "initJpegCompress";
    } else if (compressToJpegFile(&coder, info.lSync, info.lHeight, info.pImg) != 0) {
        failed = "compressToJpegFile";
    } else if (termJpegCompress(&coder) != 0) {
        failed = "termJpegCompress";
    }
    if (failed != nullptr) {
        freeBlock(first);
        Kdi::KdiLogger::writeLog("%s %s() '%s'", kCompress, failed, getLastErrorMsg());
        return false;
    }
    if (out != first) {
        freeBlock(first); // the coder moved on to a larger block of its own
    }
    if (outSize > UINT32_MAX) {
        freeBlock(out);
        Kdi::KdiLogger::writeLog("%s JPEG data beyond 4 GiB", kCompress);
        return false;
    }
    replaceBlock(info, shrinkBlock(out, outSize));
    info.tImageSize = static_cast<uint32_t>(outSize);
    info.ulRGBOrder = Kdi::kOrderJpeg;
    return true;
}

bool CImgJpg::Decompress(CImg& image, int32_t lines) {
    return Decompress(image, lines, JpegLines::kAsked, kDecompress) == JpegDecodeResult::kDone;
}

JpegDecodeResult CImgJpg::Decompress(CImg& image, int32_t lines, JpegLines which, const char* name) {
    Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (image.isNull() || info.ulRGBOrder < Kdi::kOrderJpeg) {
        Kdi::KdiLogger::writeLog("%s not a JPEG image (order %u)", name, info.ulRGBOrder);
        return JpegDecodeResult::kUnusable;
    }
    Decoder d;
    createDecompErrorMgr(&d.coder, &d.err, &d.jump);
    // The record states the page's width; a stream claiming more is not believed.
    const int maxWidth = info.lWidth > 0 ? info.lWidth : kMaxJpegPageWidth;
    if (initJpegDecompressWithin(&d.coder, info.pImg, info.tImageSize, lines, maxWidth) != 0) {
        Kdi::KdiLogger::writeLog("%s initJpegDecompress() '%s'", name, getDcmpLastErrorMsg());
        return JpegDecodeResult::kUnusable;
    }
    d.live = true;
    const int32_t width = static_cast<int32_t>(d.coder.output_width);
    const int32_t spp = d.coder.output_components;
    const std::size_t stride = std::size_t(width) * std::size_t(spp);
    const uint64_t size = uint64_t(stride) * uint64_t(lines);
    // Later stages take 8-bit gray or RGB pages whose size fits the record.
    if ((spp != 1 && spp != 3) || size > UINT32_MAX) {
        Kdi::KdiLogger::writeLog("%s createImg() return false", name);
        return JpegDecodeResult::kUnusable;
    }
    Block block(allocBlock(size));
    if (block == nullptr) {
        Kdi::KdiLogger::writeLog("%s nomemory", name);
        return JpegDecodeResult::kNoMemory;
    }
    const int32_t withData = readLines(d, lines, stride, block.get());
    if (withData <= 0) {
        Kdi::KdiLogger::writeLog("%s decompressFromJpegFile() '%s'", name, getDcmpLastErrorMsg());
        return withData < 0 && d.err.msg_code == JERR_OUT_OF_MEMORY ? JpegDecodeResult::kNoMemory
                                                                    : JpegDecodeResult::kUnusable;
    }
    if (d.coder.output_scanline == d.coder.output_height) {
        d.live = false;
        if (termJpegDecompress(&d.coder) != 0) {
            Kdi::KdiLogger::writeLog("%s termJpegDecompress() '%s'", name, getDcmpLastErrorMsg());
            return JpegDecodeResult::kUnusable;
        }
    } // else the rest is filler: the decoder is dropped unfinished

    int32_t height = lines;
    if (which == JpegLines::kWithData) {
        height = withData;
    } else {
        std::memset(block.get() + std::size_t(withData) * stride, 0, std::size_t(lines - withData) * stride);
    }
    const std::size_t kept = std::size_t(height) * stride;
    replaceBlock(info, height < lines ? shrinkBlock(block.release(), kept) : block.release());
    info.ulSize = Kdi::kImageInfoSize;
    info.lXpos = 0;
    info.lYpos = 0;
    info.lWidth = width;
    info.lHeight = height;
    info.lSync = static_cast<int32_t>(stride);
    info.tImageSize = static_cast<uint32_t>(kept);
    info.lBps = 8;
    info.lSpp = spp;
    info.ulRGBOrder = 0;
    return JpegDecodeResult::kDone;
}

} // namespace Kdi::Rasto
