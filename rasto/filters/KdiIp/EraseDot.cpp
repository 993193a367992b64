/*
 * Slides a 5 by 5 window over a 1-bit page and clears groups of dark pixels in its inner 3 by 3
 * square that have no side-by-side link to a dark pixel on the ring around it. EraseDot handles a
 * whole page: check, copy to dst, clean in place, release the handle. A page in bands runs Start,
 * Cont and End on one handle; Keep joins each band to the held lines, and TakeReady cleans them,
 * hands out the finished ones and holds back the last 4 until End.
 */
#include "filters/KdiIp/EraseDot.h"

#include "frame/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A 5 by 5 block packs into one word, row r and column c at bit 30 - 6r - c;
// the sixth bit of each row stays 0 so that shifts by 1 never cross rows.
constexpr uint32_t kRingMask = 0x39145138;
// Rows and columns 1 to 3. The ring above has 12 cells, without the corners, since a corner shares
// no side with an inner cell.
constexpr uint32_t kInnerMask = 0xE38E00;
constexpr int kRowBits = 6;
constexpr int kBlockSide = 5;
// Steps to the next window: a dark ring with a full inner square cannot hold
// a speck for 4 columns, an empty inner square for 3.
constexpr int32_t kStepFullInner = 4;
constexpr int32_t kStepEmptyInner = 3;
// Lines held back between bands: a window needs 4 lines below its top row.
constexpr int32_t kKeptLines = 4;

constexpr uint32_t cellBit(int r, int c) {
    return 1u << (30 - kRowBits * r - c);
}

// Packs the 25 pixels from (left, top) into the block layout. The caller must keep the whole
// window inside the image, as nothing is checked here.
uint32_t readBlock(const unsigned char* pixels, int32_t sync, int32_t top, int32_t left) {
    uint32_t block = 0;
    const int32_t byte = left >> 3;
    // For left & 7 = 6 the shift is 5: the five pixels sit in bits 9 to 5 of the word and move
    // down to bits 4 to 0.
    const int shift = 11 - (left & 7);
    for (int r = 0; r < kBlockSide; ++r) {
        const unsigned char* row = pixels + int64_t(top + r) * sync;
        // Five pixels from a 16-bit big-endian word; the second byte exists
        // whenever the window reaches into it.
        const uint32_t word = (uint32_t(row[byte]) << 8) | ((left & 7) > 3 ? row[byte + 1] : 0u);
        block |= ((word >> shift) & 0x1F) << (26 - kRowBits * r);
    }
    return block;
}

// Floods from the reached cells into inner cells through the four side neighbours until nothing
// changes; diagonal contact does not count. The set can only gain cells of a fixed mask, so the
// loop ends.
uint32_t grow(uint32_t reached, uint32_t inner) {
    for (;;) {
        const uint32_t next =
            (reached | (reached << 1) | (reached >> 1) | (reached << kRowBits) | (reached >> kRowBits)) &
            (reached | inner);
        if (next == reached)
            return reached;
        reached = next;
    }
}

void setPixel(unsigned char* pixels, int32_t sync, int32_t x, int32_t y, bool on) {
    unsigned char& b = pixels[int64_t(y) * sync + (x >> 3)];
    const auto bit = static_cast<unsigned char>(0x80u >> (x & 7));
    b = on ? static_cast<unsigned char>(b | bit) : static_cast<unsigned char>(b & ~bit);
}

// A 1-bit line set of its own; throws std::bad_alloc without memory.
std::unique_ptr<CImageInfo> newLines(int32_t width, int32_t sync, int32_t lines) {
    auto made = std::make_unique<CImageInfo>(width, sync, lines, 1, 1, 0);
    if (made->Info()->pImg == nullptr)
        throw std::bad_alloc();
    return made;
}

// A height of 0 passes. The size product is taken in 64 bits so that a large page cannot wrap past
// the check.
bool isBilevelImage(const tagKDIIMAGEINFO* info) {
    return info != nullptr && info->pImg != nullptr && info->lBps == 1 && info->lSpp == 1 &&
           info->lWidth > 0 && info->lHeight >= 0 && info->lSync >= (info->lWidth + 7) / 8 &&
           int64_t(info->lSync) * info->lHeight <= int64_t(info->tImageSize);
}

bool sameLayout(const tagKDIIMAGEINFO& a, const tagKDIIMAGEINFO& b) {
    return a.lWidth == b.lWidth && a.lSync == b.lSync && a.lHeight == b.lHeight && a.lBps == b.lBps &&
           a.lSpp == b.lSpp;
}

bool validRequest(const tagERASEDOTINFO* info) {
    return info != nullptr && info->ulSize >= kEraseDotInfoMinSize;
}

} // namespace

CKeepingLines::~CKeepingLines() = default;

// Works in place, so later windows see pixels already cleared. Only inner cells are changed, which
// leaves the outermost line and column on each side as they are.
void CEraseDot::Process(unsigned char* pixels, int32_t width, int32_t height, int32_t sync) const {
    // Images narrower or shorter than the window have no inner pixels to test.
    if (width < kBlockSide || height < kBlockSide)
        return;
    const bool darkIsSet = m_bZeroEQWhite != 0;
    for (int32_t top = 0; top <= height - kBlockSide; ++top) {
        int32_t left = 0;
        for (;;) {
            uint32_t block = readBlock(pixels, sync, top, left);
            // From here on 1 means dark in both polarities; the spare bits turn to 1 as well, but
            // both masks drop them.
            if (!darkIsSet)
                block = ~block;
            const uint32_t ring = block & kRingMask;
            const uint32_t inner = block & kInnerMask;
            int32_t step = 1;
            // The ring must be tested too: a full 3 by 3 square with an empty ring is itself a
            // speck and has to reach the last branch.
            if (ring != 0 && inner == kInnerMask) {
                step = kStepFullInner;
            } else if (inner == 0) {
                step = kStepEmptyInner;
            } else {
                const uint32_t speck = inner & ~grow(ring, inner);
                for (int r = 1; r <= 3; ++r)
                    for (int c = 1; c <= 3; ++c)
                        if ((speck & cellBit(r, c)) != 0)
                            setPixel(pixels, sync, left + c, top + r, !darkIsSet);
            }
            // The last step is shortened so that the window at the right edge is tested: with
            // width 10, left 4 and step 3 go to 5, not 7.
            if (left + step <= width - kBlockSide)
                left += step;
            else if (left < width - kBlockSide)
                left = width - kBlockSide;
            else
                break;
        }
    }
}

void CEraseDot::Func(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) const {
    if (dst->pImg != src->pImg)
        std::memmove(dst->pImg, src->pImg, src->tImageSize);
    Process(dst->pImg, dst->lWidth, dst->lHeight, dst->lSync);
}

// Returns the number of lines now held, or -1 when the width or line size differs from the held
// lines. A null or empty band adds nothing, which lets End run without new input.
int32_t CEraseDot::Keep(const tagKDIIMAGEINFO* band) {
    std::unique_ptr<CImageInfo>& kept = m_keeping.m_pKeepingLines;
    const int32_t have = kept ? kept->Info()->lHeight : 0;
    if (band == nullptr || band->lHeight <= 0)
        return have;
    if (kept && (kept->Info()->lWidth != band->lWidth || kept->Info()->lSync != band->lSync))
        return -1;
    const int32_t sync = band->lSync;
    auto joined = newLines(band->lWidth, sync, have + band->lHeight);
    if (have > 0)
        std::memcpy(joined->Info()->pImg, kept->Info()->pImg, size_t(have) * sync);
    std::memcpy(joined->Info()->pImg + size_t(have) * sync, band->pImg, size_t(band->lHeight) * sync);
    kept = std::move(joined);
    return kept->Info()->lHeight;
}

int32_t CEraseDot::Pending(const tagKDIIMAGEINFO* band, bool last) const {
    const std::unique_ptr<CImageInfo>& kept = m_keeping.m_pKeepingLines;
    const int32_t lines =
        (kept ? kept->Info()->lHeight : 0) + (band != nullptr ? std::max(0, band->lHeight) : 0);
    return last ? lines : std::max(lines - kKeptLines, 0);
}

int32_t CEraseDot::TakeReady(tagKDIIMAGEINFO* dst, bool last) {
    std::unique_ptr<CImageInfo>& kept = m_keeping.m_pKeepingLines;
    if (!kept) {
        if (dst != nullptr)
            dst->lHeight = 0;
        return 0;
    }
    tagKDIIMAGEINFO& lines = *kept->Info();
    const int32_t ready = last ? lines.lHeight : std::max(lines.lHeight - kKeptLines, 0);
    if (dst == nullptr)
        return ready;
    Process(lines.pImg, lines.lWidth, lines.lHeight, lines.lSync);
    const int32_t out = std::min(ready, std::max(0, dst->lHeight));
    for (int32_t y = 0; y < out; ++y)
        std::memcpy(dst->pImg + int64_t(y) * dst->lSync, lines.pImg + int64_t(y) * lines.lSync,
                    size_t(std::min(dst->lSync, lines.lSync)));
    dst->lHeight = out;
    const int32_t left = lines.lHeight - out;
    if (left <= 0) {
        kept.reset();
        return out;
    }
    // The remainder is copied before kept is replaced, because lines still refers to the old
    // buffer.
    auto rest = newLines(lines.lWidth, lines.lSync, left);
    std::memcpy(rest->Info()->pImg, lines.pImg + size_t(out) * lines.lSync, size_t(left) * lines.lSync);
    kept = std::move(rest);
    return out;
}

CEraseDot* CreateEraseDotHandle(tagERASEDOTINFO* info) {
    IpSetLastError(0);
    if (!validRequest(info))
        return nullptr;
    // A handle already present is reused, so a Start that only asks for the count and the Start
    // that follows share one kernel.
    if (info->hEraseDot == nullptr) {
        info->hEraseDot = new (std::nothrow) CEraseDot(info->bZeroEQWhite);
        if (info->hEraseDot == nullptr)
            IpSetLastError(kLastErrorNotEnoughMemory);
    }
    return static_cast<CEraseDot*>(info->hEraseDot);
}

void ReleaseEraseDotHandle(tagERASEDOTINFO* info) {
    IpSetLastError(0);
    if (!validRequest(info))
        return;
    delete static_cast<CEraseDot*>(info->hEraseDot);
    info->hEraseDot = nullptr;
}

int EraseDot(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info) {
    IpSetLastError(0);
    if (!validRequest(info))
        return -1;
    if (!isBilevelImage(dst) || !isBilevelImage(src) || !sameLayout(*dst, *src)) {
        IpSetLastError(kLastErrorInvalidParameter);
        return -1;
    }
    CEraseDot* kernel = CreateEraseDotHandle(info);
    if (kernel == nullptr)
        return -1;
    kernel->SetPolarity(info->bZeroEQWhite);
    kernel->Func(dst, src);
    ReleaseEraseDotHandle(info);
    return 1;
}

namespace {

int eraseDotBand(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info, bool create, bool last) {
    IpSetLastError(0);
    if (!validRequest(info))
        return -1;
    CEraseDot* kernel = create ? CreateEraseDotHandle(info) : static_cast<CEraseDot*>(info->hEraseDot);
    if (kernel == nullptr)
        return -1;
    if ((src != nullptr && !isBilevelImage(src)) || (dst != nullptr && !isBilevelImage(dst))) {
        IpSetLastError(kLastErrorInvalidParameter);
        return -1;
    }
    // Set again on each call, since a reused kernel may hold the polarity of an earlier request.
    kernel->SetPolarity(info->bZeroEQWhite);
    if (dst == nullptr)
        return kernel->Pending(src, last);
    if (kernel->Keep(src) < 0) {
        IpSetLastError(kLastErrorInvalidParameter);
        return -1;
    }
    const int32_t lines = kernel->TakeReady(dst, last);
    // Queries returned earlier, so asking End for its count leaves the handle and the held lines
    // for the real End.
    if (last && dst != nullptr)
        ReleaseEraseDotHandle(info);
    return lines;
}

} // namespace

int EraseDotStart(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info) {
    return eraseDotBand(dst, src, info, true, false);
}

int EraseDotCont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info) {
    return eraseDotBand(dst, src, info, false, false);
}

int EraseDotEnd(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info) {
    return eraseDotBand(dst, src, info, false, true);
}
