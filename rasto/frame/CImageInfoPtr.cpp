/*
 * Holds one owned image at a time and creates, replaces, copies or turns it. A replacement is
 * built completely before Attach deletes the former image, so a failed call leaves the held one in
 * place. A quarter turn checks the format, allocates a second image with its row count rounded up
 * to 8, fills it from the first and then swaps it in. One-bit pixels are turned by transposing 8 x
 * 8 blocks and then mirroring or reversing lines; byte pixels are copied one at a time.
 */
#include "frame/KdiImageInfo.h"

#include "frame/BitLines.h"
#include "frame/KdiImageLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Entry i holds the bits of i in opposite order, for example 0x01 gives 0x80 and 0x06 gives 0x60.
// It is built at compile time, so there is no start-up order to respect.
constexpr std::array<unsigned char, 256> makeBitReverseTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            r |= ((i >> b) & 1) << (7 - b);
        }
        table[i] = static_cast<unsigned char>(r);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kBitReverse = makeBitReverseTable();

} // namespace

namespace kdi_bits {

// Mirrors each of rows lines of a 1-bit image so that pixel x becomes pixel
// width - 1 - x, the line still starting at bit 0.
void mirrorBitLines(unsigned char* base, int64_t sync, int64_t rows, int64_t width) {
    // Reversing a whole line puts its padding in front, and shift is the number of those bits.
    // With sync 4 and width 10 it is 22: pixel 0 lands on bit 31 and moves back to bit 9, which is
    // width - 1 - 0. The width must not exceed sync * 8.
    const int64_t shift = sync * 8 - width;
    const int64_t byteShift = shift / 8;
    const int bitShift = static_cast<int>(shift % 8);
    for (int64_t r = 0; r < rows; ++r) {
        unsigned char* line = base + r * sync;
        std::reverse(line, line + sync);
        for (int64_t i = 0; i < sync; ++i) {
            line[i] = kBitReverse[line[i]];
        }
        // Shifting left in place works in ascending order because each step reads at or behind the
        // byte it writes. Bytes past the line's end count as 0, so the padding ends up cleared.
        for (int64_t i = 0; i < sync; ++i) {
            const int64_t s = i + byteShift;
            const unsigned hi = s < sync ? line[s] : 0;
            const unsigned lo = s + 1 < sync ? line[s + 1] : 0;
            line[i] =
                static_cast<unsigned char>(bitShift == 0 ? hi : (hi << bitShift) | (lo >> (8 - bitShift)));
        }
    }
}

// 8 x 8 bit block transpose: byte i of the result holds bit column i of the
// input bytes (most significant bit first in both).
static uint64_t transpose8(uint64_t x) {
    // Three rounds swap single bits, then 2 x 2 blocks, then 4 x 4 blocks across the diagonal. In
    // each, t marks the pairs that differ, and flipping both members exchanges them. Bit 62, which
    // is byte 0 column 1, becomes bit 55, byte 1 column 0, in the first round.
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    return x ^ t ^ (t << 28);
}

// Destination line x holds source column x; dst must have room for the
// source width rounded up to 8 lines.
void transposeBits(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst) {
    const int64_t srcBytes = (int64_t(src.lWidth) + 7) / 8;
    for (int64_t y0 = 0; y0 < src.lHeight; y0 += 8) {
        const int64_t lines = std::min<int64_t>(8, src.lHeight - y0);
        for (int64_t bx = 0; bx < srcBytes; ++bx) {
            // With fewer than 8 source lines left, the missing ones stay 0, so the matching
            // padding columns of the target are written as 0.
            uint64_t block = 0;
            for (int64_t i = 0; i < lines; ++i) {
                block |= uint64_t(src.pImg[(y0 + i) * src.lSync + bx]) << (56 - 8 * i);
            }
            block = transpose8(block);
            for (int j = 0; j < 8; ++j) {
                dst.pImg[(bx * 8 + j) * dst.lSync + y0 / 8] =
                    static_cast<unsigned char>(block >> (56 - 8 * j));
            }
        }
    }
}

} // namespace kdi_bits

namespace {

using kdi_bits::mirrorBitLines;
using kdi_bits::transposeBits;

void reverseLines(unsigned char* base, int64_t sync, int64_t rows) {
    std::vector<unsigned char> tmp(static_cast<std::size_t>(sync));
    // The two ends move towards each other, so the middle line of an odd count stays put and 0 or
    // 1 rows need no work.
    for (int64_t a = 0, b = rows - 1; a < b; ++a, --b) {
        std::memcpy(tmp.data(), base + a * sync, tmp.size());
        std::memcpy(base + a * sync, base + b * sync, tmp.size());
        std::memcpy(base + b * sync, tmp.data(), tmp.size());
    }
}

// One plane of bytesPerPixel-byte pixels, turned pixel by pixel: source
// line y becomes one destination column, walked down (clockwise) or up.
void turnBytePlane(const unsigned char* src, int64_t srcSync, unsigned char* dst, int64_t dstSync, int64_t w,
                   int64_t h, int64_t bytesPerPixel, int angle) {
    const bool clockwise = angle == 90;
    const int64_t step = clockwise ? dstSync : -dstSync;
    // Source pixel (x, y) goes to row x, column h - 1 - y clockwise, otherwise to row w - 1 - x,
    // column y. For w = 3 and h = 2 pixel (0, 0) lands in row 0, column 1 or in row 2, column 0.
    unsigned char* const firstRow = dst + (clockwise ? 0 : (w - 1) * dstSync);
    const auto n = static_cast<std::size_t>(bytesPerPixel);
    for (int64_t y = 0; y < h; ++y) {
        const unsigned char* s = src + y * srcSync;
        unsigned char* d = firstRow + (clockwise ? h - 1 - y : y) * bytesPerPixel;
        for (int64_t x = 0; x < w; ++x, s += bytesPerPixel, d += step) {
            std::memcpy(d, s, n);
        }
    }
}

// Must accept just the layouts that turnImage can handle: single-component 1-bit or 8-bit, and
// three 8-bit components either interleaved or as separate plane lines.
bool turnable(const tagKDIIMAGEINFO& info) {
    if (info.lBps == 1 && info.lSpp == 1) {
        return true;
    }
    return info.lBps == 8 && (info.lSpp == 1 || (info.lSpp == 3 && info.ulRGBOrder <= 1));
}

// Turns src into the prepared dst by 90 degrees clockwise or 270; the source
// is left as it was (turning the other way round after the transpose spares
// mirroring a caller's lines in place).
void turnImage(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, int angle) {
    const int64_t w = src.lWidth;
    const int64_t h = src.lHeight;
    if (src.lBps == 1) {
        transposeBits(src, dst);
        // The transpose alone puts pixel (x, y) at row x, column y. Clockwise still needs the
        // columns mirrored, the other direction the rows reversed; both work on w lines and leave
        // out the extra ones from the rounding.
        if (angle == 90) {
            mirrorBitLines(dst.pImg, dst.lSync, w, h);
        } else {
            reverseLines(dst.pImg, dst.lSync, w);
        }
        dst.lHeight = static_cast<int32_t>(w);
        return;
    }
    if (src.lSpp == 3 && src.ulRGBOrder == 1) {
        // The planes alternate line by line, so each one is a single-byte image that starts p
        // lines in and has three times the stride.
        for (int64_t p = 0; p < 3; ++p) {
            turnBytePlane(src.pImg + p * src.lSync, 3 * int64_t(src.lSync), dst.pImg + p * dst.lSync,
                          3 * int64_t(dst.lSync), w, h, 1, angle);
        }
    } else {
        turnBytePlane(src.pImg, src.lSync, dst.pImg, dst.lSync, w, h, src.lSpp, angle);
    }
    dst.lHeight = static_cast<int32_t>(w);
}

} // namespace

CImageInfoPtr::~CImageInfoPtr() {
    delete m_pImg;
}

// Takes ownership of image. The comparison keeps a repeated attach of the held image from deleting
// it and leaving a dangling pointer.
void CImageInfoPtr::Attach(CImageInfo* image) {
    if (image != m_pImg) {
        delete m_pImg;
        m_pImg = image;
    }
}

void CImageInfoPtr::ReleaseImage() {
    Attach(nullptr);
}

// Ownership passes to the caller; clearing the member keeps the destructor from deleting the
// image.
CImageInfo* CImageInfoPtr::Detach() {
    CImageInfo* image = m_pImg;
    m_pImg = nullptr;
    return image;
}

bool CImageInfoPtr::CreateImage(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp,
                                int32_t xres, int32_t yres) {
    // The local owner frees the new image if its pixel buffer is missing. Three components get
    // order 0 here, which is why rotateQuarter constructs planar images itself.
    std::unique_ptr<CImageInfo> image(new (std::nothrow)
                                          CImageInfo(width, sync, height, bps, spp, spp == 3 ? 0u : 1u));
    if (!image || image->Info()->pImg == nullptr) {
        return false;
    }
    image->SetResolution(xres, yres);
    Attach(image.release());
    return true;
}

// A false result comes only from failing to allocate the wrapper; the header's contents are not
// checked here.
bool CImageInfoPtr::SetExternalImage(tagKDIIMAGEINFO& info) {
    auto* image = new (std::nothrow) CImageInfo(&info);
    if (image == nullptr) {
        return false;
    }
    Attach(image);
    return true;
}

// Needs an attached image, and the result is 1 in every case that returns.
int CImageInfoPtr::ReverseColor() {
    m_pImg->Reverse();
    return 1;
}

bool CImageInfoPtr::Rotate90R() {
    return rotateQuarter(90);
}

bool CImageInfoPtr::Rotate90L() {
    return rotateQuarter(270);
}

// Needs an attached image. An unsupported format is reported by an exception, whereas missing
// pixels or a failed allocation give false, so callers have to handle both.
bool CImageInfoPtr::rotateQuarter(int angle) {
    const tagKDIIMAGEINFO& src = *m_pImg->Info();
    if (!turnable(src)) {
        throw kKdiNotEnoughMemory;
    }
    if (!Kdi::Rasto::kdiHoldsPixels(src)) {
        return false;
    }
    // Room for 8 whole lines per block of the 1-bit transpose.
    const int32_t rows = static_cast<int32_t>((int64_t(src.lWidth) + 7) / 8 * 8);
    CImageInfoPtr turned;
    if (src.lSpp == 3 && src.ulRGBOrder == 1) {
        std::unique_ptr<CImageInfo> planes(new (std::nothrow) CImageInfo(
            src.lHeight, static_cast<int32_t>(Kdi::Rasto::alignedLineBytes(src.lHeight, 8)), rows, 8, 3, 1));
        if (!planes || planes->Info()->pImg == nullptr) {
            return false;
        }
        planes->SetResolution(src.lXResolution, src.lYResolution);
        turned.Attach(planes.release());
    } else if (!turned.CreateImage(src.lHeight,
                                   static_cast<int32_t>(Kdi::Rasto::alignedLineBytes(
                                       src.lHeight, int64_t(src.lBps) * src.lSpp)),
                                   rows, src.lBps, src.lSpp, src.lXResolution, src.lYResolution)) {
        return false;
    }
    turnImage(src, *turned->Info(), angle);
    // The image was created with rounded rows, 16 for a source width of 10; this cuts the height
    // back to 10.
    turned->SetHeight(src.lWidth);
    // This has to come last, because src refers to the held image that Attach deletes.
    Attach(turned.Detach());
    return true;
}

// The new image exists before dst lets go of its old one, so dst and src may be the same holder.
bool SameSizeCImageInfo(CImageInfoPtr& dst, CImageInfoPtr& src) {
    CImageInfo* image = src->CreateSameSize();
    if (image == nullptr) {
        return false;
    }
    dst.Attach(image);
    return true;
}

bool CopyCImageInfo(CImageInfoPtr& dst, CImageInfoPtr& src) {
    CImageInfo* image = src->CreateCopy();
    if (image == nullptr) {
        return false;
    }
    dst.Attach(image);
    return true;
}
