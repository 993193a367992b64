#include "frame/ImgJpg.h"

#include "frame/ImageLayout.h"
#include "frame/PixelBlock.h"
#include "frame/RastoLog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (image.isNull() || info.ulRGBOrder < Kdi::kOrderJpeg) {
        Kdi::KdiLogger::writeLog("%s not a JPEG image (order %u)", kDecompress, info.ulRGBOrder);
        return false;
    }
    jpeg_decompress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump;
    createDecompErrorMgr(&coder, &err, &jump);
    if (initJpegDecompress(&coder, info.pImg, info.tImageSize, lines) != 0) {
        Kdi::KdiLogger::writeLog("%s initJpegDecompress() '%s'", kDecompress, getDcmpLastErrorMsg());
        return false;
    }
    const int32_t width = static_cast<int32_t>(coder.output_width);
    const int32_t spp = coder.output_components;
    const uint64_t stride = uint64_t(width) * uint64_t(spp);
    const uint64_t size = stride * uint64_t(lines);
    // Later stages take 8-bit gray or RGB pages whose size fits the record.
    if ((spp != 1 && spp != 3) || size > UINT32_MAX) {
        jpeg_destroy_decompress(&coder);
        Kdi::KdiLogger::writeLog("%s unsupported image (width %d, spp %d, lines %d)", kDecompress, width, spp,
                                 lines);
        return false;
    }
    unsigned char* block = allocBlock(size);
    if (block == nullptr) {
        jpeg_destroy_decompress(&coder);
        Kdi::KdiLogger::writeLog("%s nomemory", kDecompress);
        return false;
    }
    // Every line is written by the decoder, so the block is not cleared
    // first; only lines it does not deliver are.
    if (decompressFromJpegFile(&coder, static_cast<int>(stride), lines, block) != 0) {
        freeBlock(block);
        Kdi::KdiLogger::writeLog("%s decompressFromJpegFile() '%s'", kDecompress, getDcmpLastErrorMsg());
        return false;
    }
    const uint64_t delivered = coder.output_scanline;
    if (delivered == coder.output_height) {
        if (termJpegDecompress(&coder) != 0) {
            freeBlock(block);
            Kdi::KdiLogger::writeLog("%s termJpegDecompress() '%s'", kDecompress, getDcmpLastErrorMsg());
            return false;
        }
    } else {
        // Finishing would refuse the missing lines; what was decoded is kept.
        jpeg_destroy_decompress(&coder);
        std::memset(block + delivered * stride, 0, static_cast<std::size_t>(size - delivered * stride));
    }
    replaceBlock(info, block);
    info.ulSize = Kdi::kImageInfoSize;
    info.lXpos = 0;
    info.lYpos = 0;
    info.lWidth = width;
    info.lHeight = lines;
    info.lSync = static_cast<int32_t>(stride);
    info.tImageSize = static_cast<uint32_t>(size);
    info.lBps = 8;
    info.lSpp = spp;
    info.ulRGBOrder = 0;
    return true;
}

} // namespace Kdi::Rasto
