/*
 * Wraps an image record and its pixel block, either the caller's record or the one inside the
 * object, with m_pInfo pointing to whichever is in use. Constructors that create an image fill the
 * record, derive the byte size from planes, sync and height, and then allocate; the others borrow
 * a block or take it over as told. m_bOwnBuffer and m_bSpecialAlloc decide what release frees.
 * Pixel access and rectangle sums go through the record's current values, so the setters change
 * how existing bytes are read. CKdiRaster, at the end, is a plain buffer with a size.
 */
#include "frame/KdiImageInfo.h"

#include "frame/KdiImageLayout.h"
#include "frame/PixelBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

using Kdi::Rasto::allocZeroedBlock;
using Kdi::Rasto::freeBlock;

namespace {

// Counts one sample per pixel; storedLineBytes multiplies by the planes to get the step from line
// to line.
int32_t alignedSync(int32_t width, int32_t bps) {
    return static_cast<int32_t>(Kdi::Rasto::alignedLineBytes(width, bps));
}

} // namespace

CImageInfo::CImageInfo() = default;

// Works on the caller's record itself: the size recomputed here, and later changes by the setters,
// are written into it. The record must outlive the wrapper.
CImageInfo::CImageInfo(tagKDIIMAGEINFO* info) : m_pInfo(info) {
    if (m_pInfo != nullptr) {
        updateSize();
    }
}

// Makes a block of its own and copies the pixels. Of the record, the dimensions, depth, samples
// and order are taken, not the position or resolutions.
CImageInfo::CImageInfo(tagKDIIMAGEINFO info) {
    initOwned(info.lWidth, info.lSync, info.lHeight, info.lBps, info.lSpp, info.ulRGBOrder);
    // The given block may be shorter than its lines claim; the rest stays 0.
    if (m_pInfo->pImg != nullptr && info.pImg != nullptr) {
        std::memcpy(m_pInfo->pImg, info.pImg, std::min(m_pInfo->tImageSize, info.tImageSize));
    }
}

// Shares the pixels but not the record. Ownership is not taken from other, so the block is not
// freed twice, and it must stay alive as long as this copy uses it.
CImageInfo::CImageInfo(CImageInfo& other) : m_bBlackIs1(other.m_bBlackIs1) {
    if (other.m_pInfo == nullptr) {
        return; // a copy of an empty wrapper is empty
    }
    m_ownInfo = *other.m_pInfo;
    m_pInfo = &m_ownInfo;
}

CImageInfo::CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp,
                       uint32_t order) {
    initOwned(width, sync, height, bps, spp, order);
}

CImageInfo::CImageInfo(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order) {
    initOwned(width, alignedSync(width, bps), height, bps, spp, order);
}

CImageInfo::CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order,
                       unsigned char* buffer, uint32_t size)
    : CImageInfo(width, sync, height, bps, spp, order, buffer, size, 0, 0) {}

CImageInfo::CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order,
                       unsigned char* buffer, uint32_t size, int ownsBuffer, int specialAlloc) {
    // A sync of 0 asks for the aligned line length. Buffer and size are stored as given, without
    // checking that the lines fit in them.
    initRecord(width, sync == 0 ? alignedSync(width, bps) : sync, height, bps, spp, order);
    m_pInfo->pImg = buffer;
    m_pInfo->tImageSize = size;
    m_bOwnBuffer = ownsBuffer != 0;
    m_bSpecialAlloc = specialAlloc != 0;
}

CImageInfo::~CImageInfo() {
    if (m_pInfo == nullptr) {
        return;
    }
    CImageInfo::ReleaseImageBuffer();
}

void CImageInfo::initRecord(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp,
                            uint32_t order) {
    m_pInfo = &m_ownInfo;
    m_pInfo->ulSize = Kdi::kImageInfoSize;
    m_pInfo->lWidth = width;
    m_pInfo->lSync = sync;
    m_pInfo->lHeight = height;
    m_pInfo->lBps = bps;
    m_pInfo->lSpp = spp;
    m_pInfo->ulRGBOrder = order;
}

void CImageInfo::initOwned(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp,
                           uint32_t order) {
    // The record must be set first, since updateSize reads it. If the allocation fails, pImg is
    // null while the size stays non-zero, which is how CreateSameSize recognises the failure.
    initRecord(width, sync, height, bps, spp, order);
    updateSize();
    if (m_pInfo->tImageSize != 0) {
        m_pInfo->pImg = AllocateBuffer(m_pInfo->tImageSize);
    }
}

void CImageInfo::updateSize() {
    // Three planes with a sync of 100 and 50 lines make 15000 bytes. A result of 0 makes initOwned
    // skip the allocation.
    m_pInfo->tImageSize = Kdi::Rasto::sizeWordOrZero(Kdi::Rasto::Wide(storedLineBytes()) * m_pInfo->lHeight);
}

int64_t CImageInfo::storedLineBytes() const {
    return Kdi::Rasto::kdiPlanes(*m_pInfo) * m_pInfo->lSync;
}

// Marks the block as owned but does not store it; the caller has to put it into pImg. The flag
// stays as it was when memory runs out.
unsigned char* CImageInfo::AllocateBuffer(uint32_t size) {
    unsigned char* block = allocZeroedBlock(size);
    if (block != nullptr) {
        m_bOwnBuffer = true;
    }
    return block;
}

void CImageInfo::ReleaseImageBuffer() {
    // A specially allocated block is not freed here and its pointer stays in the record; the
    // wrapper just gives up ownership.
    if (m_bOwnBuffer && !m_bSpecialAlloc && m_pInfo->pImg != nullptr) {
        freeBlock(m_pInfo->pImg);
        m_pInfo->pImg = nullptr;
    }
    m_bOwnBuffer = false;
}

// Hands the duty to free the block to the caller. The record keeps pointing to it, so the wrapper
// can go on using the pixels as a borrower. Null means there was nothing owned to hand over.
unsigned char* CImageInfo::DetachImageBuffer() {
    if (!m_bOwnBuffer) {
        return nullptr;
    }
    m_bOwnBuffer = false;
    m_bSpecialAlloc = false;
    return m_pInfo->pImg;
}

unsigned char* CImageInfo::SetPtr(unsigned char* p) {
    // Replacing an owned block would lose the last pointer to it, so the caller must release or
    // detach it first.
    if (m_bOwnBuffer) {
        return nullptr;
    }
    m_pInfo->pImg = p;
    return p;
}

void CImageInfo::SetWidth(int32_t width) {
    // The size depends on sync and height, so a new width leaves it unchanged.
    m_pInfo->lWidth = width;
}

void CImageInfo::SetHeight(int32_t height) {
    m_pInfo->lHeight = height;
    updateSize();
}

void CImageInfo::SetSync(int32_t sync) {
    m_pInfo->lSync = sync;
    updateSize();
}

void CImageInfo::SetBps(int32_t bps) {
    if (bps == m_pInfo->lBps) {
        return;
    }
    const int32_t old = m_pInfo->lBps;
    m_pInfo->lBps = bps;
    if (old != 0) {
        // Scales the line length with the depth: a sync of 104 goes from 8 to 16 bits as 208, and
        // from 8 to 1 bit as 13. SetSync then renews the size. With an old depth of 0 there is no
        // ratio, so sync and size stay.
        SetSync(static_cast<int32_t>(int64_t(bps) * m_pInfo->lSync / old));
    }
}

void CImageInfo::SetSize(uint32_t size) {
    m_pInfo->tImageSize = size;
}

void CImageInfo::SetRGBOrder(uint32_t order) {
    m_pInfo->ulRGBOrder = order;
}

void CImageInfo::SetResolution(int32_t x, int32_t y) {
    m_pInfo->lXResolution = x;
    // A y of 0 or less keeps the present vertical resolution.
    if (y > 0) {
        m_pInfo->lYResolution = y;
    }
}

CImageInfo::operator Kdi::tagRECT() const {
    // The last two values are width and height, not the far edges; RectSum reads its rectangle the
    // same way.
    return {m_pInfo->lXpos, m_pInfo->lYpos, m_pInfo->lWidth, m_pInfo->lHeight};
}

int32_t CImageInfo::BitCount() const {
    return m_pInfo->lBps * m_pInfo->lSpp;
}

int32_t CImageInfo::RGBSync() const {
    return static_cast<int32_t>(storedLineBytes());
}

unsigned char* CImageInfo::GetPtr(int32_t x, int32_t y) const {
    // Three samples in pixel order lie side by side, so a pixel takes all their bits: at 8 bits, x
    // = 5 is byte 15. Otherwise x counts single samples and the same x is byte 5. Nothing is
    // checked here, so callers need coordinates inside the image.
    const int64_t bits = (m_pInfo->lSpp == 3 && m_pInfo->ulRGBOrder == 0) ? BitCount() : m_pInfo->lBps;
    return m_pInfo->pImg + int64_t(y) * storedLineBytes() + int64_t(x) * bits / 8;
}

void CImageInfo::Reverse() {
    if (m_pInfo->pImg == nullptr) {
        return;
    }
    // Inverts the whole block, line padding included, so tImageSize must not exceed the block's
    // real length.
    for (uint32_t i = 0; i < m_pInfo->tImageSize; ++i) {
        m_pInfo->pImg[i] = static_cast<unsigned char>(~m_pInfo->pImg[i]);
    }
}

bool CImageInfo::SetWhiteIs(bool white) {
    const bool whiteIs1 = !m_bBlackIs1;
    // The pixels are inverted just when the meaning changes, so asking twice for the same one does
    // nothing. Flag and pixels must change together to keep the picture looking the same. The
    // result equals the value asked for.
    if (white != whiteIs1) {
        Reverse();
        m_bBlackIs1 = !m_bBlackIs1;
    }
    return !m_bBlackIs1;
}

bool CImageInfo::SetBlackIs(bool black) {
    return !SetWhiteIs(!black);
}

namespace {

// A missing pixel block counts as outside, which lets the accessors below return 0 or do nothing
// on an image without pixels.
bool inside(const tagKDIIMAGEINFO& info, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < info.lWidth && y < info.lHeight && info.pImg != nullptr;
}

} // namespace

unsigned char CImageInfo::PGET2(int32_t x, int32_t y) const {
    if (!inside(*m_pInfo, x, y)) {
        return 0;
    }
    const unsigned char* line = m_pInfo->pImg + int64_t(y) * m_pInfo->lSync;
    // The bit is returned in its place, not as 1: x = 10 reads byte 1 with mask 0x20 and gives
    // 0x20 or 0. Compare it with zero.
    return static_cast<unsigned char>(line[x >> 3] & (0x80 >> (x & 7)));
}

void CImageInfo::PSET2(int32_t x, int32_t y, bool on) {
    if (!inside(*m_pInfo, x, y)) {
        return;
    }
    unsigned char* p = m_pInfo->pImg + int64_t(y) * m_pInfo->lSync + (x >> 3);
    const auto mask = static_cast<unsigned char>(0x80 >> (x & 7));
    *p = static_cast<unsigned char>(on ? *p | mask : *p & ~mask);
}

unsigned char CImageInfo::PGET8(int32_t x, int32_t y) const {
    return inside(*m_pInfo, x, y) ? *GetPtr(x, y) : 0;
}

void CImageInfo::PSET8(int32_t x, int32_t y, unsigned char value) {
    if (inside(*m_pInfo, x, y)) {
        *GetPtr(x, y) = value;
    }
}

uint16_t CImageInfo::PGET16(int32_t x, int32_t y) const {
    uint16_t value = 0;
    if (inside(*m_pInfo, x, y)) {
        // Copying bytes avoids an unaligned 16-bit access; the value is in the machine's byte
        // order.
        std::memcpy(&value, GetPtr(x, y), sizeof(value));
    }
    return value;
}

void CImageInfo::PSET16(int32_t x, int32_t y, uint16_t value) {
    if (inside(*m_pInfo, x, y)) {
        std::memcpy(GetPtr(x, y), &value, sizeof(value));
    }
}

void CImageInfo::PSET24(int32_t x, int32_t y, uint32_t value) {
    if (!inside(*m_pInfo, x, y)) {
        return;
    }
    unsigned char* p = GetPtr(x, y);
    // The lowest byte goes first: 0x112233 is stored as 33, 22, 11.
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
}

uint32_t CImageInfo::RectSum(Kdi::tagRECT* rect, uint32_t* count) const {
    const int32_t x0 = std::max(rect->left, 0);
    const int32_t y0 = std::max(rect->top, 0);
    // right and bottom are extents added to left and top, in 64 bits so that the sum cannot
    // overflow. The part outside the image is cut off: left -2 with right 5 covers columns 0 to 2.
    const int32_t x1 =
        static_cast<int32_t>(std::min<int64_t>(int64_t(rect->left) + rect->right, m_pInfo->lWidth));
    const int32_t y1 =
        static_cast<int32_t>(std::min<int64_t>(int64_t(rect->top) + rect->bottom, m_pInfo->lHeight));
    // Samples per pixel that lie side by side in a line.
    const int32_t samples = m_pInfo->ulRGBOrder == 0 ? m_pInfo->lSpp : 1;
    uint32_t sum = 0;
    uint32_t n = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const unsigned char* p = GetPtr(x, y);
            for (int32_t s = 0; s < samples; ++s) {
                sum += p[s];
                // Counts samples, not pixels: a 2 by 2 area of three samples in pixel order gives
                // 12.
                ++n;
            }
        }
    }
    if (count != nullptr) {
        *count = n;
    }
    return sum;
}

unsigned char CImageInfo::RectAve(Kdi::tagRECT* rect) const {
    uint32_t count = 0;
    const uint32_t sum = RectSum(rect, &count);
    // Adding half the count rounds to nearest: a sum of 7 over 2 samples gives 4. An area wholly
    // outside the image gives 0 instead of dividing by zero.
    return count == 0 ? 0 : static_cast<unsigned char>((sum + count / 2) / count);
}

CImageInfo* CImageInfo::CreateSameSize() const {
    auto* image = new (std::nothrow) CImageInfo(m_pInfo->lWidth, m_pInfo->lSync, m_pInfo->lHeight,
                                                m_pInfo->lBps, m_pInfo->lSpp, m_pInfo->ulRGBOrder);
    // A null block is an error just when the size asks for one; an image of size 0 is returned
    // without pixels.
    if (image != nullptr && image->m_pInfo->pImg == nullptr && image->m_pInfo->tImageSize != 0) {
        delete image;
        return nullptr;
    }
    // A copy that lost its resolutions would no longer compare equal.
    if (image != nullptr) {
        image->SetResolution(m_pInfo->lXResolution, m_pInfo->lYResolution);
    }
    return image;
}

CImageInfo* CImageInfo::CreateCopy() const {
    CImageInfo* image = CreateSameSize();
    if (image != nullptr && image->m_pInfo->pImg != nullptr && m_pInfo->pImg != nullptr) {
        // The new size comes from the lines, while the source's may have been set freely, so the
        // smaller one limits the copy.
        std::memcpy(image->m_pInfo->pImg, m_pInfo->pImg,
                    std::min(image->m_pInfo->tImageSize, m_pInfo->tImageSize));
    }
    return image;
}

CKdiRaster::~CKdiRaster() {
    Clear();
}

bool CKdiRaster::SetSize(uint32_t n) {
    // A request for 0 bytes is refused before Clear, so the old buffer survives it. Any other
    // request frees the old buffer first, and a failed allocation leaves the raster empty.
    if (n == 0) {
        return false;
    }
    Clear();
    m_pBuffer = Kdi::Rasto::allocBlock(n);
    if (m_pBuffer == nullptr) {
        return false;
    }
    m_ulSize = n;
    return true;
}

void CKdiRaster::Clear() {
    freeBlock(m_pBuffer);
    // Resetting both fields keeps a later Clear, such as the destructor's, from freeing the same
    // block again.
    m_pBuffer = nullptr;
    m_ulSize = 0;
}
