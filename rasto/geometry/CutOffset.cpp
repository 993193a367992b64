/*
 * Trims a page that arrives in bands, using line counts carried from one band to the next. setInfo
 * resets both counts, so it has to be called at the start of a page. According to the sign of the
 * offset, cut either drops lines from the start or stops at the page length; a band with nothing
 * left is deleted, and a partly kept one goes through keepLines.
 */
#include "geometry/CutOffset.h"

#include <cstring>

#include "frame/PixelBlock.h"

namespace Kdi::Rasto::QXT72 {

// The kept lines move up within the band's own block, which then gives its
// tail back: a copy would need a second page-sized block and touch it all.
int keepLines(CImg& band, int32_t first, int32_t count) {
    Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(band);
    Kdi::tagIMAGEINFO kept = in;
    kept.lHeight = count;
    kept.tImageSize = CImg::calcSize(in.lSync, count, in.lSpp, in.ulRGBOrder);
    // The checks come before any byte is moved, so a refused call leaves the band unchanged.
    if (in.pImg == nullptr || first < 0 || !CImg::checkInfo(kept))
        return kIPBadParameter;
    // A line-order line holds one row per plane.
    const size_t line = size_t(in.lSync) * (in.ulRGBOrder == 1 ? in.lSpp : 1);
    if (line * (size_t(first) + size_t(count)) > in.tImageSize)
        return kIPBadParameter;
    if (first > 0)
        std::memmove(in.pImg, in.pImg + line * size_t(first), kept.tImageSize);
    // The block can shrink only after the move, as the kept lines may come from its tail.
    kept.pImg = shrinkBlock(in.pImg, kept.tImageSize);
    in = kept;
    return kIPDone;
}

int CCutOffset::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagCUTOFFSETSTAGEINFO*>(info);
    if (record == nullptr || record->ulSize != kCutOffsetStageInfoSize)
        return kIPBadParameter;
    m_info = *record;
    m_seen = 0;
    m_passed = 0;
    return kIPDone;
}

int CCutOffset::cut(CImg& band) {
    if (m_info.lOffset == 0 || band.isNull())
        return kIPDone;
    const int64_t h = static_cast<Kdi::tagIMAGEINFO*>(band)->lHeight;
    const int32_t droppingSide = m_info.lOffset < 0 ? 0 : 1;
    if (m_info.lSide == droppingSide) {
        // Widened before the sign change, so even the lowest 32-bit value can be negated.
        const int64_t n = m_info.lOffset < 0 ? -int64_t(m_info.lOffset) : m_info.lOffset;
        const int64_t s = m_seen;
        m_seen += h;
        if (s + h <= n) {
            band.deleteImg();
            return kIPDone;
        }
        return s < n ? keepLines(band, int32_t(n - s), int32_t(h - (n - s))) : kIPDone;
    }
    const int64_t length = m_info.lLength;
    const int64_t p = m_passed;
    if (p >= length) {
        m_passed += h;
        band.deleteImg();
        return kIPDone;
    }
    // With a length of 10 and bands of 4, the third band keeps 2 lines, and later ones are
    // deleted.
    if (p + h > length) {
        m_passed = length;
        return keepLines(band, 0, int32_t(length - p));
    }
    m_passed += h;
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
