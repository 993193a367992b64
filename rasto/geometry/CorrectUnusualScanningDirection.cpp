/*
 * Corrects the page in place and rewrites the detection and shadow records that the caller's info
 * points to, so that they match the new pixels. setInfo must come first, since the mode and those
 * pointers are taken from it. The mirror mode has its own path without a cut; the other active
 * modes cut the page first, then turn it if asked, then move the results.
 */
#include "geometry/CorrectUnusualScanningDirection.h"

#include "geometry/Rotate90x.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Kdi::Rasto::QXT72 {
namespace {

Kdi::tagIMAGEINFO& infoOf(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

// The point's place after a turn by 180 degrees about a W x H page.
Kdi::tagPOINT turned(const Kdi::tagPOINT& p, int32_t W, int32_t H) {
    return {W - p.x, H - p.y};
}

} // namespace

int CCorrectUnusualScanningDirection::setInfo(CImg&, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    // The record is copied but its pointers are not followed: the detection and shadow records
    // must live until IP has run, which writes to them.
    m_info = *static_cast<const tagCORRECTUNUSUALSCANNINGINFO*>(info);
    return kIPDone;
}

// The turn may throw when memory runs out; here that becomes a status like the other failures.
int CCorrectUnusualScanningDirection::CorrectUnusualScanningF180(CImg& page) {
    try {
        CRotate90x turn;
        tagROTATE90XINFO half{kRotate90xInfoSize, 180};
        return turn.IPInterface(page, &half);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

int CCorrectUnusualScanningDirection::CorrectUnusualScanningMirror(CImg& page) {
    Kdi::tagIMAGEINFO& in = infoOf(page);
    const bool gray = in.lBps == 8 && in.lSpp == 1;
    const bool colour = in.lBps == 8 && in.lSpp == 3 && in.ulRGBOrder == 0;
    if (!gray && !colour)
        return kIPNotSupported;
    const int32_t W = in.lWidth, n = in.lSpp;
    // Without pixels the loop is skipped, yet the results below are still mirrored.
    for (int64_t y = 0; y < in.lHeight && in.pImg != nullptr; ++y) {
        unsigned char* line = in.pImg + y * in.lSync;
        // Going to W / 2 swaps each pair once; an odd width leaves the middle pixel where it is.
        for (int32_t x = 0; x < W / 2; ++x)
            for (int32_t c = 0; c < n; ++c)
                std::swap(line[int64_t(x) * n + c], line[int64_t(W - 1 - x) * n + c]);
    }
    if (tagDETECT4POINTSINFO* d = m_info.pDetect4PointsInfo) {
        // The new corners are read from a copy, since each takes its value from the opposite side.
        // On a page 100 wide, a rectangle from 10 to 40 becomes 60 to 90.
        const tagDETECT4POINTSINFO old = *d;
        d->LeftTop = {W - old.RightTop.x, old.RightTop.y};
        d->RightTop = {W - old.LeftTop.x, old.LeftTop.y};
        d->LeftBottom = {W - old.RightBottom.x, old.RightBottom.y};
        d->RightBottom = {W - old.LeftBottom.x, old.LeftBottom.y};
        d->rectDoc.left = W - old.rectDoc.right;
        d->rectDoc.right = W - old.rectDoc.left;
        std::swap(d->lLeftMargin, d->lRightMargin);
    }
    return kIPDone;
}

int CCorrectUnusualScanningDirection::CorrectUnusualScanningDirection(CImg& page) {
    const int32_t mode = m_info.lMode;
    if (mode == kUnusualNothing || mode == kUnusualNothingToo)
        return kIPDone;
    if (mode == kUnusualMirror)
        return CorrectUnusualScanningMirror(page);
    Kdi::tagIMAGEINFO& in = infoOf(page);
    // A length the data source gives as 0 or less would empty the page:
    // the page is cut only to a length it really has.
    const int64_t h = int64_t(m_info.lLength) + m_info.lTopMargin + m_info.lBottomMargin;
    if (h > 0 && h < in.lHeight) {
        // The cut must come before the turn, because afterwards the surplus lines would lie at the
        // top. Only the header shrinks; the pixel block stays as it is.
        in.lHeight = int32_t(h);
        in.tImageSize = CImg::calcSize(in.lSync, in.lHeight, in.lSpp, in.ulRGBOrder);
    }
    if (mode == kUnusualTurn180) {
        const int r = CorrectUnusualScanningF180(page);
        if (r != kIPDone)
            return r;
    } else if (mode == kUnusualCutOnly) {
        // The page is already cut at this point, but the detection and shadow results are not
        // moved.
        return kIPNotSupported;
    }
    // Read after the cut and the turn, so H is the shortened height and the points are turned
    // about the page as it now is.
    const int32_t W = infoOf(page).lWidth, H = infoOf(page).lHeight;
    if (tagDETECT4POINTSINFO* d = m_info.pDetect4PointsInfo) {
        const tagDETECT4POINTSINFO old = *d;
        d->LeftTop = turned(old.RightBottom, W, H);
        d->RightTop = turned(old.LeftBottom, W, H);
        d->LeftBottom = turned(old.RightTop, W, H);
        d->RightBottom = turned(old.LeftTop, W, H);
        // Left takes its value from the old right and top from the old bottom, which keeps left
        // below right and top below bottom.
        d->rectDoc = {W - old.rectDoc.right, H - old.rectDoc.bottom, W - old.rectDoc.left,
                      H - old.rectDoc.top};
        std::swap(d->lTopMargin, d->lBottomMargin);
        std::swap(d->lLeftMargin, d->lRightMargin);
    }
    if (tagSHADOWAREAINFO* s = m_info.pShadowAreaInfo)
        std::swap(s->lScannerTopMargin, s->lScannerBottomMargin);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
