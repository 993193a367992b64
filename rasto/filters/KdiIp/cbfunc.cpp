/*
 * Runs one line or band of binarisation on line pointers, sizes and slices copied from the two
 * image records and the request record. The band entry goes through the virtual Start, which tests
 * the input before it sets a member, then through the virtual Rect() that makes the pixels, and
 * last through WriteBack, which hands the slice and line count on to the next band. Derived kinds
 * replace Start or the argument-less Line and Rect and inherit the rest of this path.
 */
#include "filters/KdiIp/cbfunc.h"

#include "filters/KdiIp/BinSimd.h"
#include "frame/KdiImageLayout.h"
#include "frame/LastError.h"

#include <new>

namespace {

// Stored line length of an image: its planes together in line order.
int64_t StoredLineLength(const tagKDIIMAGEINFO& img) {
    return Kdi::Rasto::kdiPlanes(img) * img.lSync;
}

// The band start of a kind that takes no image.
int RefuseKind() {
    IpSetLastError(kBinErrUnsupported);
    return 0;
}

} // namespace

void CBFunc::SetDst(tagKDIIMAGEINFO* dst) {
    m_dstLine = dst->pImg + StoredLineLength(*dst) * dst->lYpos;
    m_dstSync = dst->lSync;
}

void CBFunc::SetSrc(tagKDIIMAGEINFO* src) {
    // Lines are addressed by their stored length, so a pixel-order colour
    // band that starts below line 0 starts at its own line.
    m_srcLine = src->pImg + StoredLineLength(*src) * src->lYpos;
    m_width = src->lWidth;
    m_linesLeft = src->lHeight;
    m_srcSync = src->lSync;
    m_rgbOrder = src->ulRGBOrder;
    m_xRes = src->lXResolution;
    m_yRes = src->lYResolution;
    m_srcStep = static_cast<int32_t>(StoredLineLength(*src));
    m_srcBps = src->lBps;
    m_srcSpp = src->lSpp;
}

void CBFunc::SetSlice(tagBINFUNCINFO* info) {
    // The first band takes the caller's slice and later ones the slice carried in the record, so
    // m_lineCount must be set before this runs.
    m_curSlice = m_lineCount == 0 ? info->lSliceLevel : info->lCurSliceLevel;
}

void CBFunc::SetBInfo(tagBINFUNCINFO* info) {
    m_lineCount = info->lLineCount;
    SetSlice(info);
    // Both slices are also kept raw, whatever the line count, because RunBlockKind derives its
    // parameters from the pair.
    m_firstSlice = info->lSliceLevel;
    m_secondSlice = info->lCurSliceLevel;
}

bool CBFunc::CheckImages(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t lines) const {
    const auto refuse = [] {
        IpSetLastError(kBinErrBadImage);
        return false;
    };
    if (dst == nullptr || src == nullptr || dst->pImg == nullptr || src->pImg == nullptr)
        return refuse();
    if (src->lWidth <= 0 || lines < 0 || src->lSpp <= 0 || dst->lSpp <= 0 || src->lYpos < 0 || dst->lYpos < 0)
        return refuse();
    const int64_t scale = OutputScale();
    // A stored line may be longer than its pixels need but not shorter: 17 pixels at scale 1 need
    // (17 + 7) / 8 = 3 destination bytes. The products run in 64 bits so that large sizes cannot
    // wrap past the test.
    if (int64_t{src->lSync} < int64_t{src->lWidth} * SourcePixelBytes(*src) ||
        int64_t{dst->lSync} < (src->lWidth * scale + 7) / 8)
        return refuse();
    if ((src->lYpos + int64_t{lines}) * StoredLineLength(*src) > src->tImageSize ||
        (dst->lYpos + lines * scale) * StoredLineLength(*dst) > dst->tImageSize)
        return refuse();
    return true;
}

int CBFunc::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    // A null src must not be read for its height; CheckImages then refuses it.
    if (!CheckImages(dst, src, src ? src->lHeight : 0))
        return 0;
    if (info->lLineCount < 0) {
        IpSetLastError(kBinErrBadImage);
        return 0;
    }
    SetDst(dst);
    SetSrc(src);
    SetBInfo(info);
    return 1;
}

void CBFunc::NextLine() {
    m_dstLine += m_dstSync;
    m_srcLine += m_srcStep;
    ++m_lineCount;
}

void CBFunc::Line() {
    BinSimd::SliceLine(m_dstLine, m_srcLine, m_width, m_curSlice);
    NextLine();
}

void CBFunc::Rect() {
    for (; m_linesLeft > 0; --m_linesLeft)
        Line();
}

void CBFunc::WriteBack(tagBINFUNCINFO* info) const {
    info->lCurSliceLevel = m_curSlice;
    info->lLineCount = m_lineCount;
}

void CBFunc::RunBlockKind(BlockKind kind) const {
    // m_srcLine already stands on the first line to convert, so lYpos stays 0 in both records
    // built here.
    tagKDIIMAGEINFO src{};
    src.ulSize = 52;
    src.pImg = const_cast<uint8_t*>(m_srcLine);
    src.lWidth = m_width;
    src.lHeight = m_linesLeft;
    src.lSync = m_srcSync;
    src.lBps = m_srcBps;
    src.lSpp = m_srcSpp;
    src.ulRGBOrder = m_rgbOrder;
    src.lXResolution = m_xRes;
    src.lYResolution = m_yRes;
    tagKDIIMAGEINFO dst = src;
    dst.pImg = m_dstLine;
    dst.lSync = m_dstSync;
    dst.lBps = 1;
    dst.lSpp = 1;
    try {
        // The band entry still returns the value of Start after a failure here, so the last-error
        // word is the sign of it.
        if (!kind(dst, src, BinBlock::ParamsFromSlices(m_firstSlice, m_secondSlice)))
            IpSetLastError(kBinErrAlgorithm);
    } catch (const std::bad_alloc&) {
        IpSetLastError(kKdiNotEnoughMemory);
    }
}

int CBFunc::Rect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    const int started = Start(dst, src, info);
    if (started == 0)
        return 0;
    Rect();
    WriteBack(info);
    return started;
}

int CBFunc::Line(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    // The height in src is not consulted: one line has to fit, and the slice is the object's own,
    // not the one in info.
    if (!CheckImages(dst, src, 1))
        return 0;
    SetDst(dst);
    SetSrc(src);
    Line();
    WriteBack(info);
    return 1;
}

int CBFuncASC::Start(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagBINFUNCINFO*) {
    return RefuseKind();
}

int CBFuncLineAE::Start(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagBINFUNCINFO*) {
    return RefuseKind();
}
