/*
 * Creates, copies, moves and joins images, each of which owns one pixel block and the record
 * describing it. The createImg overloads fill in what the caller left out and meet in createBlock,
 * which checks the record, frees the old block and allocates the new one. JPEG blocks have no line
 * layout to check and go through createJpegBlock instead. Record and block change together, and a
 * null pImg marks an empty image. Because createImg reports true even when memory is short, code
 * here tests isNull() before touching new pixels.
 */
#include "frame/Img.h"

#include "frame/ImageLayout.h"
#include "frame/ImgForOverwrite.h"
#include "frame/ImgJpg.h"
#include "frame/PixelBlock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Kdi::Rasto {
namespace {

constexpr int64_t kMaxSync = std::numeric_limits<int32_t>::max();

// The creations with and without clearing the block.
bool createBlock(CImg& image, const Kdi::tagIMAGEINFO& info, bool zeroed) {
    // A refused record returns before deleteImg, so the image keeps the pixels it had.
    if (!CImg::checkInfo(info)) {
        return false;
    }
    const Kdi::tagIMAGEINFO wanted = info; // info may be this image's own record
    image.deleteImg();
    unsigned char* block = zeroed ? allocZeroedBlock(wanted.tImageSize) : allocBlock(wanted.tImageSize);
    if (block == nullptr) {
        return true;
    }
    Kdi::tagIMAGEINFO& record = *static_cast<Kdi::tagIMAGEINFO*>(image);
    record = wanted;
    record.pImg = block;
    return true;
}

Kdi::tagIMAGEINFO describe(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sync, int32_t bps,
                           int32_t spp, uint32_t order, int32_t xres, int32_t yres) {
    Kdi::tagIMAGEINFO info{};
    info.ulSize = Kdi::kImageInfoSize;
    info.lXpos = x;
    info.lYpos = y;
    info.lWidth = width;
    info.lHeight = height;
    info.lSync = sync;
    // A size that cannot be expressed comes back as 0, which checkInfo later refuses because it
    // never equals the bytes the lines take.
    info.tImageSize = CImg::calcSize(sync, height, spp, order);
    info.lBps = bps;
    info.lSpp = spp;
    info.ulRGBOrder = order;
    info.lXResolution = xres;
    info.lYResolution = yres;
    return info;
}

bool createJpegBlock(CImg& image, int32_t width, int32_t bps, int32_t spp, int32_t xres, int32_t yres,
                     uint32_t size, bool zeroed) {
    // The old block goes before the size is tested, so here, unlike in createBlock, each failure
    // leaves the image empty. It also resets the positions, which are not set below.
    image.deleteImg();
    if (size == 0) {
        return false;
    }
    unsigned char* block = zeroed ? allocZeroedBlock(size) : allocBlock(size);
    if (block == nullptr) {
        return false;
    }
    Kdi::tagIMAGEINFO& record = *static_cast<Kdi::tagIMAGEINFO*>(image);
    record.ulSize = Kdi::kImageInfoSize;
    record.pImg = block;
    record.lWidth = width;
    record.lHeight = -1;
    record.lSync = -1;
    record.tImageSize = size;
    record.lBps = bps;
    record.lSpp = spp;
    record.ulRGBOrder = Kdi::kOrderJpeg;
    record.lXResolution = xres;
    record.lYResolution = yres;
    return true;
}

} // namespace

CImg::CImg() : m_info{} {}

CImg::CImg(const CImg& other) : m_info{} {
    *this = other;
}

CImg::~CImg() {
    deleteImg();
}

CImg& CImg::operator=(const CImg& other) {
    // Without this test deleteImg would free the very pixels that are about to be copied.
    if (this == &other) {
        return *this;
    }
    deleteImg();
    if (other.isNull()) {
        return *this;
    }
    unsigned char* block = allocBlock(other.m_info.tImageSize);
    if (block == nullptr) {
        return *this;
    }
    // The copy goes by tImageSize rather than by lines, so it also works for JPEG records, whose
    // height and sync are -1.
    std::memcpy(block, other.m_info.pImg, other.m_info.tImageSize);
    m_info = other.m_info;
    m_info.pImg = block;
    return *this;
}

int CImg::deleteImg() {
    // This also runs on empty images, through the destructor and before each creation, so
    // freeBlock is handed null pointers.
    freeBlock(m_info.pImg);
    m_info = Kdi::tagIMAGEINFO{};
    return 0;
}

int CImg::attachImg(CImg& other) {
    if (this == &other) {
        return 0;
    }
    freeBlock(m_info.pImg);
    m_info = other.m_info;
    // Clearing the source leaves one owner; otherwise both destructors would free the same block.
    other.m_info = Kdi::tagIMAGEINFO{};
    return 0;
}

int32_t CImg::calcMinSync(int32_t width, int32_t bps, int32_t spp, uint32_t order) {
    // Width 10 with 1 bit and 3 samples is 30 bits in pixel order, so 4 bytes; in line order each
    // plane has its own line of 10 bits, so 2 bytes.
    const int64_t bytes = minLineBytes(width, bps, spp, order);
    // A line no sync word can describe has no valid sync either.
    return bytes > kMaxSync ? -1 : static_cast<int32_t>(bytes);
}

uint32_t CImg::calcSize(int32_t sync, int32_t height, int32_t spp, uint32_t order) {
    if (order > 1) {
        return 0;
    }
    // Sync 100, height 50 and 3 samples give 5000 bytes in pixel order but 15000 in line order,
    // where each row stores three lines.
    return sizeWordOrZero(Wide(sync) * height * (order == 1 ? spp : 1));
}

bool CImg::checkInfo(const Kdi::tagIMAGEINFO& info) {
    if (info.lWidth <= 0 || info.lHeight <= 0) {
        return false;
    }
    // Samples and bits must be positive whatever the rule below lets pass.
    if (info.lBps <= 0 || info.lSpp <= 0) {
        return false;
    }
    // One or three samples pass with any positive depth, other counts only with 1, 4, 8 or 16
    // bits: 12 bits pass with 3 samples and fail with 4.
    if (info.lSpp != 1 && info.lSpp != 3) {
        if (info.lBps != 1 && info.lBps != 4 && info.lBps != 8 && info.lBps != 16) {
            return false;
        }
    }
    // JPEG records are made with createJpg only.
    if (info.ulRGBOrder > 1) {
        return false;
    }
    // Compares with the 64-bit minLineBytes, not calcMinSync, whose -1 for an oversized line would
    // let any sync through.
    if (info.lSync < 0 || info.lSync < minLineBytes(info.lWidth, info.lBps, info.lSpp, info.ulRGBOrder)) {
        return false;
    }
    // A new record must match its block size exactly, while describesBlock also accepts a block
    // with room to spare.
    return Wide(info.tImageSize) == describedBytes(info);
}

bool CImg::createImg(const Kdi::tagIMAGEINFO& info) {
    return createBlock(*this, info, true);
}

bool CImg::createImg(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sync, int32_t bps,
                     int32_t spp, uint32_t order, int32_t xres, int32_t yres) {
    return createBlock(*this, describe(x, y, width, height, sync, bps, spp, order, xres, yres), true);
}

bool CImg::createImg(int32_t width, int32_t height, int32_t sync, int32_t bps, int32_t spp, uint32_t order,
                     int32_t xres, int32_t yres) {
    return createImg(0, 0, width, height, sync, bps, spp, order, xres, yres);
}

bool CImg::createImg(int32_t width, int32_t height, int32_t sync, int32_t bps, int32_t spp, uint32_t order) {
    return createImg(0, 0, width, height, sync, bps, spp, order, 0, 0);
}

bool CImg::createImg(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order, int32_t xres,
                     int32_t yres) {
    // If calcMinSync gives -1, checkInfo refuses the record, so no separate test is needed.
    return createImg(0, 0, width, height, calcMinSync(width, bps, spp, order), bps, spp, order, xres, yres);
}

bool CImg::createImg(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order) {
    return createImg(width, height, bps, spp, order, 0, 0);
}

bool CImg::createImg(const CImg& model) {
    // A JPEG model is refused by checkInfo. The image may be its own model, which replaces its
    // pixels with zeros.
    return createImg(model.m_info);
}

bool CImg::createJpg(int32_t width, int32_t bps, int32_t spp, int32_t xres, int32_t yres, uint32_t size) {
    return createJpegBlock(*this, width, bps, spp, xres, yres, size, true);
}

bool CImg::appendImg(const CImg& lower) {
    if (lower.isNull()) {
        return true;
    }
    if (isNull()) {
        *this = lower;
        return true;
    }
    const Kdi::tagIMAGEINFO& up = m_info;
    const Kdi::tagIMAGEINFO& lo = lower.m_info;
    // Only the lower image must sit at 0,0; this image's position is not compared, and the joined
    // record starts at 0,0.
    if (up.lBps != lo.lBps || up.lSpp != lo.lSpp || up.ulRGBOrder != lo.ulRGBOrder ||
        up.lXResolution != lo.lXResolution || up.lYResolution != lo.lYResolution || lo.lXpos != 0 ||
        lo.lYpos != 0) {
        return false;
    }
    // Records rewritten in place must still describe their blocks.
    if (!describesBlock(up) || !describesBlock(lo)) {
        return false;
    }
    const int64_t height = int64_t(up.lHeight) + lo.lHeight;
    if (height > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    CImg joined;
    // The zeroed block matters when line lengths differ: with syncs 100 and 120, each line copied
    // from the first part leaves 20 zero bytes at its end.
    if (!joined.createImg(0, 0, std::max(up.lWidth, lo.lWidth), static_cast<int32_t>(height),
                          std::max(up.lSync, lo.lSync), up.lBps, up.lSpp, up.ulRGBOrder, up.lXResolution,
                          up.lYResolution)) {
        return false;
    }
    // Without the joined block this image keeps its pixels.
    if (joined.isNull()) {
        return false;
    }
    unsigned char* dst = joined.m_info.pImg;
    const std::size_t dstSync = static_cast<std::size_t>(joined.m_info.lSync);
    // In line order the planes of a row are neighbouring lines, so copying stored lines one after
    // another keeps each row's planes together.
    for (const Kdi::tagIMAGEINFO* part : {&up, &lo}) {
        const int64_t rows = storedRows(*part);
        const unsigned char* src = part->pImg;
        for (int64_t r = 0; r < rows; ++r) {
            std::memcpy(dst, src, static_cast<std::size_t>(part->lSync));
            dst += dstSync;
            src += part->lSync;
        }
    }
    // This frees the old block and overwrites the record up refers to, so it has to follow the
    // copying.
    attachImg(joined);
    return true;
}

bool CImg::convertToJpg(int quality) {
    return CImgJpg::Compress(*this, quality);
}

// The block is not cleared, so the caller must write all of it before anything reads it.
bool createImgForOverwrite(CImg& image, const Kdi::tagIMAGEINFO& info) {
    return createBlock(image, info, false);
}

bool createImgForOverwrite(CImg& image, int32_t width, int32_t height, int32_t bps, int32_t spp,
                           uint32_t order, int32_t xres, int32_t yres) {
    return createBlock(
        image,
        describe(0, 0, width, height, CImg::calcMinSync(width, bps, spp, order), bps, spp, order, xres, yres),
        false);
}

bool createJpgForOverwrite(CImg& image, int32_t width, int32_t bps, int32_t spp, int32_t xres, int32_t yres,
                           uint32_t size) {
    return createJpegBlock(image, width, bps, spp, xres, yres, size, false);
}

} // namespace Kdi::Rasto
