/*
 * Joins two images side by side, line by line, as a whole page or in bands that may differ in
 * height. Lines that one side has ahead of the other wait in that side's carry image and come
 * first in the next call. setInfo starts a page with empty carries, and setInfoMiddle swaps the
 * record between bands while the waiting lines stay. PutImageOnSide does the join and puts the
 * result into the page image; IP runs it for the last time and drops the carries.
 */
#include "geometry/PutImageOnSide.h"

#include "pipeline/Shading.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kdi::Rasto {
namespace {

// The image must not be null, since the pointer is dereferenced unchecked; linesOf tests that
// first.
const Kdi::tagIMAGEINFO& infoOf(const CImg& image) {
    return *static_cast<const Kdi::tagIMAGEINFO*>(image);
}

int32_t linesOf(const CImg& image) {
    return image.isNull() ? 0 : std::max(infoOf(image).lHeight, 0);
}

bool sameKind(const Kdi::tagIMAGEINFO& a, const Kdi::tagIMAGEINFO& b) {
    return a.lBps == b.lBps && a.lSpp == b.lSpp && a.ulRGBOrder == b.ulRGBOrder &&
           a.lXResolution == b.lXResolution && a.lYResolution == b.lYResolution;
}

// Width and stride must agree between a side's carry and band because keepLines copies rows of
// both with one stride.
bool sameShape(const Kdi::tagIMAGEINFO& a, const Kdi::tagIMAGEINFO& b) {
    return sameKind(a, b) && a.lWidth == b.lWidth && a.lSync == b.lSync;
}

// One side of the join: its waiting lines first, then its band.
struct Side {
    CImg* band;
    CImg* carry;
    int32_t bandLines, carryLines;
    const Kdi::tagIMAGEINFO* shape = nullptr;

    int32_t lines() const { return bandLines + carryLines; }
    const unsigned char* line(int32_t i) const {
        const CImg& from = i < carryLines ? *carry : *band;
        const Kdi::tagIMAGEINFO& f = infoOf(from);
        return f.pImg + int64_t(i < carryLines ? i : i - carryLines) * f.lSync;
    }
};

// The side's lines from first on, as its next carry image.
int keepLines(const Side& side, int32_t first, CImg& kept) {
    // With nothing left over, kept stays null and the call still succeeds.
    const int32_t count = side.lines() - first;
    if (count <= 0)
        return kIPDone;
    const Kdi::tagIMAGEINFO& s = *side.shape;
    if (!kept.createImg(s.lWidth, count, s.lSync, s.lBps, s.lSpp, s.ulRGBOrder, s.lXResolution,
                        s.lYResolution))
        return kIPWrongState;
    if (kept.isNull())
        return kIPOutOfMemory;
    const Kdi::tagIMAGEINFO& k = infoOf(kept);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(k.pImg + int64_t(i) * k.lSync, side.line(first + i), size_t(s.lSync));
    return kIPDone;
}

} // namespace

int CPutImageOnSide::setInfo(CImg& page, void* info) {
    emptyCarries();
    return setInfoMiddle(page, info);
}

int CPutImageOnSide::setInfoMiddle(CImg&, void* info) {
    const auto* record = static_cast<const tagPUTIMAGEONSIDEINFO*>(info);
    if (record == nullptr || record->ulSize != kPutImageOnSideInfoSize || record->pOtherImage == nullptr)
        return kIPBadParameter;
    // A shallow copy: the other image and the shading objects must stay alive until the join has
    // run.
    m_info = *record;
    return kIPDone;
}

int CPutImageOnSide::IP(CImg& page) {
    const int r = PutImageOnSide(page, false);
    emptyCarries();
    return r;
}

int CPutImageOnSide::IPLast(CImg& band) {
    return IP(band);
}

void CPutImageOnSide::emptyCarries() {
    m_carry[0].deleteImg();
    m_carry[1].deleteImg();
}

int32_t CPutImageOnSide::waitingLines(int side) const {
    return linesOf(m_carry[side == 0 ? 0 : 1]);
}

int CPutImageOnSide::PutImageOnSide(CImg& page, bool moreBands) {
    if (m_info.pOtherImage == nullptr)
        return kIPBadParameter;
    // The carries belong to left and right, not to page and other image, so bFront has to stay the
    // same while lines are waiting.
    const bool pageIsFront = m_info.bFront == 1;
    CImg& leftBand = pageIsFront ? page : *m_info.pOtherImage;
    CImg& rightBand = pageIsFront ? *m_info.pOtherImage : page;
    Side side[2] = {{&leftBand, &m_carry[0], linesOf(leftBand), linesOf(m_carry[0])},
                    {&rightBand, &m_carry[1], linesOf(rightBand), linesOf(m_carry[1])}};
    try {
        // A side without lines: the other side's band waits for it.
        for (int s = 0; s < 2; ++s) {
            Side& other = side[1 - s];
            if (side[s].lines() == 0) {
                if (!m_carry[1 - s].appendImg(*other.band))
                    return kIPBadParameter;
                // The lines now wait in the carry; left in the band as well, they could be joined
                // twice.
                other.band->deleteImg();
                return kIPDone;
            }
        }
        for (Side& s : side) {
            // Both sides have lines by now, so shape is set to an existing image in either case.
            s.shape = s.bandLines > 0 ? &infoOf(*s.band) : &infoOf(*s.carry);
            if (s.bandLines > 0 && s.carryLines > 0 && !sameShape(infoOf(*s.band), infoOf(*s.carry)))
                return kIPBadParameter;
        }
        const Kdi::tagIMAGEINFO& l = *side[0].shape;
        const Kdi::tagIMAGEINFO& r = *side[1].shape;
        // Widths are not compared here, so the two sides may differ in width.
        if (!sameKind(l, r))
            return kIPBadParameter;
        auto* pageShading = static_cast<QXT72::CShading*>(m_info.pShading);
        auto* otherShading = static_cast<QXT72::CShading*>(m_info.pOtherShading);
        if ((pageShading != nullptr && l.lBps != 8) || l.lBps == 1)
            return kIPNotSupported;
        if (l.lBps != 8)
            return kIPWrongState;
        // Colour kept one plane per line would need joining plane by plane.
        if (l.ulRGBOrder > 1 || (l.ulRGBOrder == 1 && l.lSpp != 1))
            return kIPNotSupported;

        const int64_t W = int64_t(l.lWidth) + r.lWidth;
        const int64_t bits = int64_t(l.lBps) * W * (l.ulRGBOrder == 0 ? l.lSpp : 1);
        // Lines are padded to whole bytes or to 4 bytes. Widths 50 and 51 with three 8-bit samples
        // give 2424 bits, so 303 bytes or 304.
        const int64_t sync = m_info.lLinePadding == 1 ? (bits + 7) / 8 : (bits + 31) / 32 * 4;
        // With 10 lines on the left and 7 on the right, a middle band joins 7 and keeps 3 waiting,
        // while the last one joins all 10.
        const int32_t H = moreBands ? std::min(side[0].lines(), side[1].lines())
                                    : std::max(side[0].lines(), side[1].lines());
        CImg joined;
        if (W > INT32_MAX || sync > INT32_MAX ||
            !joined.createImg(int32_t(W), H, int32_t(sync), l.lBps, l.lSpp, l.ulRGBOrder, l.lXResolution,
                              l.lYResolution))
            return kIPBadParameter;
        if (joined.isNull())
            return kIPOutOfMemory;
        // Comes before the copy loop, so that the copied lines overwrite whatever is written here.
        if (pageShading != nullptr && otherShading != nullptr) {
            // Each half takes its own side's platen colour.
            QXT72::CShading* front = pageIsFront ? pageShading : otherShading;
            QXT72::CShading* back = pageIsFront ? otherShading : pageShading;
            front->fixPlatenImage(joined, Kdi::tagRECT{l.lWidth, 0, int32_t(W), H});
            back->fixPlatenImage(joined, Kdi::tagRECT{0, 0, l.lWidth, H});
        }
        const Kdi::tagIMAGEINFO& j = infoOf(joined);
        // Width times samples is a byte count only because the checks above leave 8-bit samples,
        // interleaved or single.
        const int64_t leftBytes = int64_t(l.lWidth) * l.lSpp, rightBytes = int64_t(r.lWidth) * r.lSpp;
        for (int32_t y = 0; y < H; ++y) {
            unsigned char* out = j.pImg + int64_t(y) * j.lSync;
            if (y < side[0].lines())
                std::memcpy(out, side[0].line(y), size_t(leftBytes));
            if (y < side[1].lines())
                std::memcpy(out + leftBytes, side[1].line(y), size_t(rightBytes));
        }
        // Both remainders are built before a carry changes: keepLines still reads the old carries,
        // and a failure here leaves them and the page as they were.
        CImg kept[2];
        for (int s = 0; s < 2; ++s) {
            const int k = keepLines(side[s], H, kept[s]);
            if (k != kIPDone)
                return k;
        }
        m_carry[0].attachImg(kept[0]);
        m_carry[1].attachImg(kept[1]);
        // Replaced last because page is one of the bands, and l or r may refer to its header.
        page.attachImg(joined);
        return kIPDone;
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
