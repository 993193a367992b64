/*
 * Changes an image's resolution by running it through ReduceMoire, as a whole page or band by
 * band. setInfo has to come first: it fills the one request record and issues the set-up command,
 * and the page and band entry points then switch the command in that record before calling the
 * shared conversion routine. The record carries the kernel handle from call to call, so first,
 * middle and last bands must arrive in page order on the same object. IP and a completed IPLast
 * release the kernel, so the next page needs setInfo again.
 */
#include "filters/ResolutionConvertWithReduceMoire.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

namespace Kdi::Rasto {
namespace {

// Room the work image keeps beyond the proportional height.
constexpr int64_t kSpareOutputLines = 5;

Kdi::tagIMAGEINFO& infoOf(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

} // namespace

CResolutionConvertWithReduceMoire::CResolutionConvertWithReduceMoire() = default;

CResolutionConvertWithReduceMoire::~CResolutionConvertWithReduceMoire() {
    release();
}

// Runs from the destructor, before a new set-up and at the end of a page, so it is reached both
// with and without a kernel in the record.
void CResolutionConvertWithReduceMoire::release() {
    command(kMoireRelease);
    ReduceMoire(nullptr, nullptr, &m_request);
}

void CResolutionConvertWithReduceMoire::remember(CImg& band) {
    m_spp = infoOf(band).lSpp;
    m_bps = infoOf(band).lBps;
}

int CResolutionConvertWithReduceMoire::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagRESOLUTIONCONVERTINFO*>(info);
    if (record == nullptr || record->ulSize != kResolutionConvertInfoSize)
        return kIPBadParameter;
    // The old kernel has to go before the record is zeroed, because its handle lives there and
    // would be lost.
    release();
    m_request = tagREDUCEMOIREFILTERINFO{};
    m_request.ulSize = kReduceMoireFilterInfoSize;
    m_request.lOutXResolution = record->lOutXResolution;
    m_request.lOutYResolution = record->lOutYResolution;
    m_request.lOutWidth = record->lOutWidth;
    m_request.lOutHeight = record->lOutHeight;
    m_request.lInXResolution = record->lInXResolution;
    m_request.lInYResolution = record->lInYResolution;
    m_request.lInWidth = record->lInWidth;
    m_request.lInHeight = record->lInHeight;
    command(kMoireSetUp);
    ReduceMoire(nullptr, nullptr, &m_request); // a refusal leaves no kernel
    return kIPDone;
}

int CResolutionConvertWithReduceMoire::IP(CImg& image) {
    command(kMoireWholePage);
    remember(image);
    const int r = ResolutionConvertWithReduceMoire(image);
    release();
    return r;
}

int CResolutionConvertWithReduceMoire::IPFirst(CImg& band) {
    command(kMoireFirstBand);
    remember(band);
    return ResolutionConvertWithReduceMoire(band);
}

int CResolutionConvertWithReduceMoire::IPMiddle(CImg& band) {
    command(kMoireNextBand);
    return ResolutionConvertWithReduceMoire(band);
}

int CResolutionConvertWithReduceMoire::IPLast(CImg& band) {
    command(kMoireNextBand);
    int r = ResolutionConvertWithReduceMoire(band);
    if (r != kIPDone)
        return r;
    CImg end;
    // The closing image has at least one row, since an empty one would return from the conversion
    // before the filter saw the end-of-page command.
    const int32_t held = m_request.lHeldLines > 0 ? m_request.lHeldLines : 1;
    if (!end.createImg(m_request.lInWidth, held, m_bps, m_spp, 0, m_request.lInXResolution,
                       m_request.lInYResolution))
        r = kIPBadParameter;
    else if (end.isNull())
        r = kIPOutOfMemory;
    if (r == kIPDone) {
        command(kMoireEndOfPage);
        r = ResolutionConvertWithReduceMoire(end);
    }
    release();
    // The flushed lines belong below those the last band has already produced.
    if (r == kIPDone && !band.appendImg(end))
        r = kIPOutOfMemory;
    return r;
}

int CResolutionConvertWithReduceMoire::ResolutionConvertWithReduceMoire(CImg& image) {
    Kdi::tagIMAGEINFO& in = infoOf(image);
    if (hasNoPixels(in))
        return kIPDone;
    if (in.lBps != 8 || (in.lSpp == 3 && in.ulRGBOrder != 0) || (in.lSpp != 1 && in.lSpp != 3))
        return kIPNotSupported;
    if (in.lXResolution == m_request.lOutXResolution && in.lYResolution == m_request.lOutYResolution)
        return kIPDone;
    if (m_request.lInHeight <= 0 || m_request.lOutWidth <= 0)
        return kIPBadParameter;
    // The product is taken in 64 bits before dividing. A 100-line band with lOutHeight 300 and
    // lInHeight 600 gets 100 * 300 / 600 + 5 = 55 lines.
    const int64_t height =
        int64_t(in.lHeight) * m_request.lOutHeight / m_request.lInHeight + kSpareOutputLines;
    if (height > INT32_MAX)
        return kIPBadParameter;
    CImg work;
    if (!work.createImg(m_request.lOutWidth, int32_t(height), in.lBps, in.lSpp, in.ulRGBOrder,
                        m_request.lOutXResolution, m_request.lOutYResolution))
        return kIPBadParameter;
    if (work.isNull())
        return kIPOutOfMemory;
    tagKDIIMAGEINFO dst = toKdiInfo(infoOf(work));
    tagKDIIMAGEINFO src = toKdiInfo(in);
    const int32_t r = ReduceMoire(&dst, &src, &m_request);
    if (r == kMoireNoMemory)
        return kIPOutOfMemory;
    if (r != 0)
        return kIPBadParameter;
    // The height is read back from dst after the call. A band that gave no lines ends up empty and
    // still counts as done.
    if (dst.lHeight <= 0) {
        image.deleteImg();
        return kIPDone;
    }
    Kdi::tagIMAGEINFO& out = infoOf(work);
    // Cuts the work image down to the lines really produced, so the spare ones do not reach the
    // next stage.
    out.lHeight = dst.lHeight;
    out.tImageSize = uint32_t(dst.lHeight) * uint32_t(out.lSync);
    image.attachImg(work);
    return kIPDone;
}

} // namespace Kdi::Rasto
