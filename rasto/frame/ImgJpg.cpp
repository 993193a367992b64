#include "frame/ImgJpg.h"

#include "frame/ImageLayout.h"
#include "frame/PixelBlock.h"
#include "frame/RastoLog.h"

#include <cstdlib>
#include <cstring>

namespace Kdi::Rasto {
namespace {

const char* const kFunction = "Compress";

bool codable(const CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<const Kdi::tagIMAGEINFO*>(image);
    return !image.isNull() && info.ulRGBOrder == 0 && info.lBps == 8 && (info.lSpp == 1 || info.lSpp == 3) &&
           describesBlock(info);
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
        Kdi::KdiLogger::writeLog("%s unsupported image (bps %d, spp %d, order %u)", kFunction, info.lBps,
                                 info.lSpp, info.ulRGBOrder);
        return false;
    }

    // A JPEG page is almost always smaller than the raw page, so a scratch
    // block of the raw size rarely has to grow; pages never written to are
    // never touched.
    unsigned char* scratch = static_cast<unsigned char*>(std::malloc(info.tImageSize));
    if (scratch == nullptr) {
        Kdi::KdiLogger::writeLog("%s nomemory", kFunction);
        return false;
    }
    unsigned char* out = scratch;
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
        std::free(scratch);
        Kdi::KdiLogger::writeLog("%s %s() '%s'", kFunction, failed, getLastErrorMsg());
        return false;
    }

    unsigned char* block = allocBlock(outSize);
    if (block != nullptr) {
        std::memcpy(block, out, outSize);
    }
    if (out != scratch) {
        std::free(out);
    }
    std::free(scratch);
    if (block == nullptr) {
        Kdi::KdiLogger::writeLog("%s nomemory", kFunction);
        return false;
    }
    freeBlock(info.pImg);
    info.pImg = block;
    info.tImageSize = static_cast<uint32_t>(outSize);
    info.ulRGBOrder = Kdi::kOrderJpeg;
    return true;
}

} // namespace Kdi::Rasto
