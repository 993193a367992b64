/*
 * Runs the colour gap kernel over a whole page or over a series of bands. For bands, m_handle
 * carries the kernel's state from call to call, and the kernel may hold lines back, so a band can
 * leave shorter than it came or empty. The last band then goes out in a new image with room for
 * its own lines and the held ones. m_saved keeps the format and the held line count, so that even
 * an empty last band can flush them.
 */
#include "filters/ColorGapCorrect.h"

#include "filters/KdiIp/kdicolorgap.h"
#include "filters/StagePixels.h"

#include <array>
#include <cstring>

namespace Kdi::Rasto {
namespace {

struct StageSet {
    int32_t yResolution;
    std::array<int32_t, 13> T;
};

// Thresholds the stage hands the kernel by the page's y resolution.
constexpr StageSet kStageSets[] = {
    {150, {104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96}},
    {400, {104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96}},
    {200, {96, 136, 144, 88, 64, 136, 144, 80, 56, 144, 160, 64, 96}},
    {300, {84, 116, 116, 88, 64, 100, 116, 80, 56, 128, 160, 72, 92}},
    {600, {84, 116, 116, 88, 64, 100, 108, 80, 48, 128, 160, 72, 92}},
};

Kdi::tagIMAGEINFO& infoOf(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

bool colourPixels(const Kdi::tagIMAGEINFO& info) {
    return info.lSpp == 3 && info.ulRGBOrder == 0;
}

} // namespace

CColorGapCorrect::CColorGapCorrect() {
    m_saved.ulSize = Kdi::kImageInfoSize;
}

CColorGapCorrect::~CColorGapCorrect() {
    release();
}

// Wraps the handle in a temporary record because the kernel frees it through one. Clearing
// m_handle afterwards makes the next call start a fresh page and keeps the destructor from
// releasing it twice.
void CColorGapCorrect::release() {
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.hColorGap = m_handle;
    ReleaseColorGapHandle(&info);
    m_handle = nullptr;
}

int CColorGapCorrect::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagCOLORGAPCORRECTINFO*>(info);
    if (record == nullptr || record->ulSize != kColorGapCorrectInfoSize)
        return kIPBadParameter;
    m_lightOrder = record->ulLightOrder;
    // Forgets the previous page's format and held line count. The kernel handle is left to IP and
    // IPFirst, which release it.
    m_saved = Kdi::tagIMAGEINFO{};
    m_saved.ulSize = Kdi::kImageInfoSize;
    return kIPDone;
}

int CColorGapCorrect::IP(CImg& image) {
    release();
    Kdi::tagIMAGEINFO& page = infoOf(image);
    if (hasNoPixels(page))
        return kIPDone;
    if (!colourPixels(page))
        return kIPNotSupported;
    tagKDIIMAGEINFO kdi = toKdiInfo(page);
    tagKDIIMAGEINFO dst = kdi;
    tagGAPPARAM param{kGapParamSize, {}};
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    // The whole page is given as first and last band at once, and the handle lives only in this
    // local record, so m_handle stays null.
    info.bLast = 1;
    info.ulLightOrder = m_lightOrder;
    // A resolution outside the table, such as 240, leaves pGapParam null. At 300 the set starting
    // with 84 is copied.
    for (const StageSet& s : kStageSets) {
        if (s.yResolution == page.lYResolution) {
            std::copy(s.T.begin(), s.T.end(), param.T);
            info.pGapParam = &param;
        }
    }
    const int32_t r = ColorGapCorrect(&dst, &kdi, &info);
    ReleaseColorGapHandle(&info);
    return r == kColorGapDone ? kIPDone : kIPBadParameter;
}

int CColorGapCorrect::IPFirst(CImg& band) {
    release();
    return band_(band, false);
}

int CColorGapCorrect::band_(CImg& band, bool last) {
    Kdi::tagIMAGEINFO& in = infoOf(band);
    const bool empty = hasNoPixels(in);
    // An empty last band skips the format test, because its format is taken from m_saved.
    if (!(last && empty) && !colourPixels(in))
        return kIPNotSupported;
    if (empty && m_handle == nullptr)
        return kIPDone; // nothing taken in, nothing held back
    const int32_t bandHeight = empty ? 0 : in.lHeight;
    CImg target; // the last band's lines and the held-back ones
    tagKDIIMAGEINFO src = toKdiInfo(in);
    tagKDIIMAGEINFO dst = src;
    // A source of no lines that still carries the page's width, line step and resolutions, so the
    // kernel can be called just to give out what it holds.
    if (empty)
        src = tagKDIIMAGEINFO{Kdi::kImageInfoSize,
                              nullptr,
                              0,
                              0,
                              m_saved.lWidth,
                              0,
                              m_saved.lWidth * 3,
                              0,
                              8,
                              3,
                              0,
                              m_saved.lXResolution,
                              m_saved.lYResolution};
    if (last) {
        const Kdi::tagIMAGEINFO& s = empty ? m_saved : in;
        // With 5 lines held and a band of 100, the target gets 105 lines, more than the band's own
        // buffer could take.
        if (!target.createImg(s.lWidth, m_saved.lHeight + bandHeight, s.lBps, s.lSpp, s.ulRGBOrder,
                              s.lXResolution, s.lYResolution))
            return kIPBadParameter;
        // Creation that reports success but leaves no image is taken as lack of memory, unlike
        // refused parameters above.
        if (target.isNull())
            return kIPOutOfMemory;
        dst = toKdiInfo(infoOf(target));
    }
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.bLast = last ? 1 : 0;
    info.hColorGap = m_handle;
    info.ulLightOrder = m_lightOrder;
    const int32_t r = ColorGapCorrect(&dst, &src, &info);
    // Taken back before the result is tested, so that a handle the kernel made or changed is still
    // released later, even after a failure.
    m_handle = info.hColorGap;
    if (!empty) {
        m_saved = in;
        // Only the format is kept; the pixels stay with the band and must not be reached through
        // m_saved.
        m_saved.pImg = nullptr;
    }
    m_saved.lHeight = m_handle != nullptr ? static_cast<CKdiColorGap*>(m_handle)->held() : 0;
    if (r != kColorGapDone)
        return kIPBadParameter;
    const int32_t written = dst.lHeight;
    if (last) {
        Kdi::tagIMAGEINFO& out = infoOf(target);
        // The target was sized before the kernel ran, so its height and byte count are set to the
        // lines really written.
        out.lHeight = written;
        out.tImageSize = uint32_t(written) * uint32_t(out.lSync);
        band.attachImg(target);
    } else if (written == 0) {
        // The kernel holds every line of this band; they come out later, so
        // the band goes on empty.
        band.deleteImg();
    } else if (written != bandHeight) {
        // The kernel wrote into the band's own buffer. If 95 of 100 lines came out, they move to
        // an image of 95 lines with the same line step, which lets one copy take them all, padding
        // included.
        CImg shorter;
        if (!shorter.createImg(in.lWidth, written, in.lSync, in.lBps, in.lSpp, in.ulRGBOrder, in.lXResolution,
                               in.lYResolution))
            return kIPBadParameter;
        if (shorter.isNull())
            return kIPOutOfMemory;
        std::memcpy(infoOf(shorter).pImg, in.pImg, size_t(written) * size_t(in.lSync));
        band.attachImg(shorter);
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
