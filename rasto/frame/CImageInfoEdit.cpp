// Geometry and copy operations of CImageInfo kept for debugging tools.
#include "frame/KdiImageInfo.h"

#include "frame/KdiImageLayout.h"
#include "frame/KdiPixelCopy.h"
#include "frame/PixelBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Kdi::Rasto;

namespace {

// Coordinates are 64-bit so that sums of 32-bit rectangle fields cannot overflow before they are
// clipped.
struct Span {
    int64_t x0, y0, x1, y1; // half-open
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The right and bottom fields of r are used as width and height, not as edges. With left -5 and
// right 20 on an image 100 wide, the span is x 0 to 15; a rectangle wholly outside gives a span
// for which empty() is true.
Span clipRect(const tagKDIIMAGEINFO& info, const Kdi::tagRECT& r) {
    return {std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0),
            std::min<int64_t>(int64_t(r.left) + r.right, info.lWidth),
            std::min<int64_t>(int64_t(r.top) + r.bottom, info.lHeight)};
}

// Sign of the first differing line, the bits after each line's last pixel
// ignored; both images must have the same geometry.
int compareLines(const tagKDIIMAGEINFO& a, const tagKDIIMAGEINFO& b) {
    // A 1-bit line of 10 pixels gives whole 1, rest 2 and mask 0xC0, so one byte is compared by
    // memcmp and the top two bits of the next one separately.
    const int64_t bits = int64_t(a.lWidth) * kdiBitsInLine(a);
    const std::size_t whole = static_cast<std::size_t>(bits / 8);
    const int rest = static_cast<int>(bits % 8);
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    for (int64_t y = 0; y < a.lHeight; ++y) {
        for (int64_t p = 0; p < kdiPlanes(a); ++p) {
            const unsigned char* la = kdiLine(a, y, p);
            const unsigned char* lb = kdiLine(b, y, p);
            if (const int c = std::memcmp(la, lb, whole); c != 0) {
                return c < 0 ? -1 : 1;
            }
            // The test of rest comes first because with rest 0 the byte at whole lies behind the
            // pixels and may be outside the line.
            if (rest != 0 && (la[whole] & mask) != (lb[whole] & mask)) {
                return (la[whole] & mask) < (lb[whole] & mask) ? -1 : 1;
            }
        }
    }
    return 0;
}

// The line stride lSync is left out on purpose of the comparison: images padded differently can
// still match, since compareLines looks up each line through its own header. Resolution is left
// out too; CompareImages adds it.
bool sameGeometry(const tagKDIIMAGEINFO& a, const tagKDIIMAGEINFO& b) {
    return a.lWidth == b.lWidth && a.lHeight == b.lHeight && a.lBps == b.lBps && a.lSpp == b.lSpp &&
           a.ulRGBOrder == b.ulRGBOrder;
}

// Pastes src into dst with src's top left at x, y, clipped to dst.
void pasteClipped(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, int64_t x, int64_t y) {
    const int32_t bits = kdiBitsInLine(dst);
    // A negative x or y skips that many source columns or rows. A source 10 wide pasted at x = -3
    // into a target 8 wide gives sx 3 and count min(10, 11) - 3 = 7, which fills target columns 0
    // to 6.
    const int64_t sx = std::max<int64_t>(0, -x);
    const int64_t sy = std::max<int64_t>(0, -y);
    const int64_t count = std::min<int64_t>(src.lWidth, dst.lWidth - x) - sx;
    for (int64_t row = sy; row < src.lHeight && y + row < dst.lHeight; ++row) {
        for (int64_t p = 0; p < kdiPlanes(dst); ++p) {
            // The pixel size is taken from dst alone, so callers must make sure that both images
            // have the same format.
            copyPixelRun(kdiLine(dst, y + row, p), x + sx, kdiLine(src, row, p), sx, count, bits);
        }
    }
}

} // namespace

bool CImageInfo::SetPack1() {
    return SetPackN(1);
}

// Changes the line stride to the smallest multiple of n bytes that holds a line. On false the
// image is unchanged, because the checks and the allocation come before any write to it.
bool CImageInfo::SetPackN(int32_t n) {
    tagKDIIMAGEINFO& info = *m_pInfo;
    if (n <= 0 || !kdiHoldsPixels(info)) {
        return false;
    }
    // Ten 24-bit pixels need 30 bytes, which n = 4 rounds up to a stride of 32.
    const int64_t minimal = (int64_t(info.lWidth) * kdiBitsInLine(info) + 7) / 8;
    const int64_t sync = (minimal + n - 1) / n * n;
    if (sync > INT32_MAX) {
        return false;
    }
    const int64_t lines = int64_t(info.lHeight) * kdiPlanes(info);
    if (sync <= info.lSync) {
        // Lines only move towards the start, so in place is safe.
        for (int64_t l = 1; l < lines; ++l) {
            std::memmove(info.pImg + l * sync, info.pImg + l * info.lSync, static_cast<std::size_t>(minimal));
        }
        SetSync(static_cast<int32_t>(sync));
        return true;
    }
    // A larger stride would overwrite lines not yet moved, so the lines go to a new block.
    unsigned char* block = allocZeroedBlock(static_cast<std::size_t>(sync * lines));
    if (block == nullptr) {
        return false;
    }
    for (int64_t l = 0; l < lines; ++l) {
        std::memcpy(block + l * sync, info.pImg + l * info.lSync, static_cast<std::size_t>(minimal));
    }
    // The old buffer can go only now, after its last line has been copied. The image owns the new
    // block even if it was a view of foreign memory before, which also means that Trim refuses it
    // from here on.
    ReleaseImageBuffer();
    info.pImg = block;
    m_bOwnBuffer = true;
    SetSync(static_cast<int32_t>(sync));
    return true;
}

// Fills the bytes between the last pixel and the end of each stored line, in each plane. Ten
// 24-bit pixels in a stride of 32 leave 2 bytes to fill. Images with other than 8 bits per sample
// are left alone.
void CImageInfo::CrearUnusedArea(unsigned char fill) {
    const tagKDIIMAGEINFO& info = *m_pInfo;
    if (info.lBps != 8 || !kdiHoldsPixels(info)) {
        return;
    }
    const int64_t used = int64_t(info.lWidth) * kdiBitsInLine(info) / 8;
    for (int64_t y = 0; y < info.lHeight; ++y) {
        for (int64_t p = 0; p < kdiPlanes(info); ++p) {
            std::memset(kdiLine(info, y, p) + used, fill, static_cast<std::size_t>(info.lSync - used));
        }
    }
}

// The pixel checks must precede compareLines, which reads the lines. An image without pixels is
// therefore unequal even to itself.
bool CImageInfo::operator==(const CImageInfo& other) const {
    return sameGeometry(*m_pInfo, *other.m_pInfo) && kdiHoldsPixels(*m_pInfo) &&
           kdiHoldsPixels(*other.m_pInfo) && compareLines(*m_pInfo, *other.m_pInfo) == 0;
}

// Narrows the image to a window of the same memory without copying pixels; lSync stays, so lines
// keep the stride of the full image.
bool CImageInfo::Trim(Kdi::tagRECT rect) {
    tagKDIIMAGEINFO& info = *m_pInfo;
    const Span s = clipRect(info, rect);
    // An owned buffer is refused because pImg would no longer point at the start of the block to
    // release. The left edge must fall on a byte, as pImg cannot point inside one: for 1-bit
    // pixels x0 = 8 works and x0 = 4 does not.
    if (m_bOwnBuffer || !kdiHoldsPixels(info) || s.empty() || (s.x0 * kdiBitsInLine(info)) % 8 != 0) {
        return false;
    }
    const int64_t offset = s.y0 * RGBSync() + s.x0 * kdiBitsInLine(info) / 8;
    // The bytes left behind the new start are worked out from the old size, before SetHeight is
    // called and the field is read again.
    const uint32_t left = info.tImageSize - static_cast<uint32_t>(offset);
    info.pImg += offset;
    info.lWidth = static_cast<int32_t>(s.x1 - s.x0);
    SetHeight(static_cast<int32_t>(s.y1 - s.y0));
    // The view's last line may end before a whole stored line would.
    info.tImageSize = std::min(info.tImageSize, left);
    return true;
}

bool CImageInfo::Trim(double ratio) {
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    if (!(ratio > 0.0 && ratio <= 1.0)) {
        return false;
    }
    const auto w = static_cast<int32_t>(m_pInfo->lWidth * ratio);
    const auto h = static_cast<int32_t>(m_pInfo->lHeight * ratio);
    // The window is centred: width 101 and ratio 0.5 give w = 50 and left = 25. A ratio that
    // truncates w or h to 0 yields an empty span, and the call returns false.
    return Trim(Kdi::tagRECT{(m_pInfo->lWidth - w) / 2, (m_pInfo->lHeight - h) / 2, w, h});
}

// Writes the clipped rectangle without stride padding, each row starting on a byte and the planes
// of a row following one another. The caller's buffer must hold rowBytes for each row and plane; 0
// means nothing was written.
uint32_t CImageInfo::GetRectData(Kdi::tagRECT rect, unsigned char* out) const {
    const tagKDIIMAGEINFO& info = *m_pInfo;
    const Span s = clipRect(info, rect);
    if (out == nullptr || s.empty() || !kdiHoldsPixels(info)) {
        return 0;
    }
    const int32_t bits = kdiBitsInLine(info);
    const int64_t rowBytes = ((s.x1 - s.x0) * bits + 7) / 8;
    int64_t written = 0;
    for (int64_t y = s.y0; y < s.y1; ++y) {
        for (int64_t p = 0; p < kdiPlanes(info); ++p) {
            // Clearing first gives the bits after the last pixel a fixed value: 10 one-bit pixels
            // take 2 bytes, of which 6 bits are spare.
            std::memset(out + written, 0, static_cast<std::size_t>(rowBytes));
            copyPixelRun(out + written, 0, kdiLine(info, y, p), s.x0, s.x1 - s.x0, bits);
            written += rowBytes;
        }
    }
    return static_cast<uint32_t>(written);
}

// Packs one column into consecutive pixels without row padding, so 20 rows of 1-bit pixels take 3
// bytes. For a planar image the samples of one row stand next to each other, because i advances
// per plane.
uint32_t CImageInfo::GetVLineData(int32_t x, unsigned char* out) const {
    const tagKDIIMAGEINFO& info = *m_pInfo;
    if (out == nullptr || x < 0 || x >= info.lWidth || !kdiHoldsPixels(info)) {
        return 0;
    }
    const int32_t bits = kdiBitsInLine(info);
    const int64_t count = int64_t(info.lHeight) * kdiPlanes(info);
    const int64_t bytes = (count * bits + 7) / 8;
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    int64_t i = 0;
    for (int64_t y = 0; y < info.lHeight; ++y) {
        for (int64_t p = 0; p < kdiPlanes(info); ++p) {
            copyPixelRun(out, i++, kdiLine(info, y, p), x, 1, bits);
        }
    }
    return static_cast<uint32_t>(bytes);
}

// Unlike GetRectData, this copies the stored row as it lies, padding included, so out needs
// RGBSync() bytes rather than just the pixel bytes.
uint32_t CImageInfo::GetHLineData(int32_t y, unsigned char* out) const {
    const tagKDIIMAGEINFO& info = *m_pInfo;
    if (out == nullptr || y < 0 || y >= info.lHeight || !kdiHoldsPixels(info)) {
        return 0;
    }
    std::memcpy(out, kdiLine(info, y, 0), static_cast<std::size_t>(RGBSync()));
    return static_cast<uint32_t>(RGBSync());
}

bool CImageInfo::PutImage(const CImageInfo& src, int32_t x, int32_t y) {
    switch (BitCount()) {
    case 1:
        return PutImage1(src, x, y);
    case 8:
        return PutImage8(src, x, y);
    case 16:
        return PutImage16(src, x, y);
    case 24:
        return PutImage24(src, x, y);
    default:
        return false;
    }
}

namespace {

// The bits test makes a direct call of a fixed-depth form fail on a target of another depth. True
// means that the formats matched, not that a pixel landed: with y at or below the target's bottom
// edge no row is copied.
bool putImageOf(int32_t bits, const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, int32_t x, int32_t y) {
    if (dst.lBps * dst.lSpp != bits || src.lBps != dst.lBps || src.lSpp != dst.lSpp ||
        src.ulRGBOrder != dst.ulRGBOrder || !kdiHoldsPixels(src) || !kdiHoldsPixels(dst)) {
        return false;
    }
    pasteClipped(src, dst, x, y);
    return true;
}

} // namespace

bool CImageInfo::PutImage1(const CImageInfo& src, int32_t x, int32_t y) {
    return putImageOf(1, *src.m_pInfo, *m_pInfo, x, y);
}

bool CImageInfo::PutImage8(const CImageInfo& src, int32_t x, int32_t y) {
    return putImageOf(8, *src.m_pInfo, *m_pInfo, x, y);
}

bool CImageInfo::PutImage16(const CImageInfo& src, int32_t x, int32_t y) {
    return putImageOf(16, *src.m_pInfo, *m_pInfo, x, y);
}

bool CImageInfo::PutImage24(const CImageInfo& src, int32_t x, int32_t y) {
    return putImageOf(24, *src.m_pInfo, *m_pInfo, x, y);
}

bool CImageInfo::CutOffH(int32_t y, int32_t count) {
    tagKDIIMAGEINFO& info = *m_pInfo;
    if (!kdiHoldsPixels(info) || y < 0 || y >= info.lHeight || count <= 0) {
        return false;
    }
    // Removal stops at the bottom edge: of 100 rows, y = 90 and count = 20 remove 10 and move
    // nothing, while y = 10 and count = 20 move rows 30 to 99 up to row 10.
    const int64_t removed = std::min<int64_t>(count, info.lHeight - y);
    const int64_t stride = RGBSync();
    std::memmove(info.pImg + y * stride, info.pImg + (y + removed) * stride,
                 static_cast<std::size_t>((info.lHeight - y - removed) * stride));
    // The height changes last because the size of the move depends on the old one. The buffer
    // keeps its allocation.
    SetHeight(static_cast<int32_t>(info.lHeight - removed));
    return true;
}

bool CImageInfo::CutOffV(int32_t x, int32_t count) {
    tagKDIIMAGEINFO& info = *m_pInfo;
    if (!kdiHoldsPixels(info) || x < 0 || x >= info.lWidth || count <= 0) {
        return false;
    }
    const int64_t removed = std::min<int64_t>(count, info.lWidth - x);
    const int32_t bits = kdiBitsInLine(info);
    for (int64_t row = 0; row < info.lHeight; ++row) {
        for (int64_t p = 0; p < kdiPlanes(info); ++p) {
            unsigned char* line = kdiLine(info, row, p);
            // Source and target are the same line and may overlap, with the target to the left, so
            // copyPixelRun must not overwrite pixels it has yet to read.
            copyPixelRun(line, x, line, x + removed, info.lWidth - x - removed, bits);
        }
    }
    // Only the width shrinks; lSync stays, and the old pixels at the end of each line become
    // padding.
    info.lWidth = static_cast<int32_t>(info.lWidth - removed);
    return true;
}

bool CImageInfo::ShiftLeft(int32_t count) {
    return Shift(-count, 0);
}

bool CImageInfo::Shift(int32_t dx, int32_t dy) {
    tagKDIIMAGEINFO& info = *m_pInfo;
    if (!kdiHoldsPixels(info)) {
        return false;
    }
    // The pixels are copied aside because a paste within one buffer could read places already
    // overwritten. The vector reports lack of memory by throwing, not through the false result.
    std::vector<unsigned char> before(info.pImg, info.pImg + info.tImageSize);
    tagKDIIMAGEINFO old = info;
    old.pImg = before.data();
    // Places that no source pixel reaches stay 0: dx = 3 leaves columns 0 to 2 cleared and drops
    // the last 3 source columns.
    std::memset(info.pImg, 0, info.tImageSize);
    pasteClipped(old, info, dx, dy);
    return true;
}

void CImageInfo::VertLine(int32_t x, int32_t top, int32_t bottom, unsigned char value) {
    if (m_pInfo->lBps != 8) {
        return;
    }
    // Both ends are inclusive and are clipped to the image: top -2 and bottom 5 on 4 rows set rows
    // 0 to 3. The column x is not checked here.
    for (int32_t y = std::max(top, 0); y <= bottom && y < m_pInfo->lHeight; ++y) {
        PSET8(x, y, value);
    }
}

int CompareImages(CImageInfoPtr& a, CImageInfoPtr& b) {
    const tagKDIIMAGEINFO& ia = *a->Info();
    const tagKDIIMAGEINFO& ib = *b->Info();
    if (!sameGeometry(ia, ib) || ia.lXResolution != ib.lXResolution || ia.lYResolution != ib.lYResolution) {
        // The result 1 also stands for images that cannot be compared, so only 0 and -1 have a
        // single meaning.
        return 1;
    }
    if (!kdiHoldsPixels(ia) || !kdiHoldsPixels(ib)) {
        return 1;
    }
    return compareLines(ia, ib);
}
