/*
 * Converts each 8-bit band into a new 1-bit image and swaps it into the caller's band once the
 * kernel has succeeded. setInfo must come first, because its copied record selects the kind and
 * thresholds. All four entry points run the same conversion and differ only in when they release
 * the kernel handle in m_binInfo, which lives from the first band to the last.
 */
#include "filters/RastoQXTamrin/GrayToBinary.h"

#include "filters/RastoQXTamrin/BinarizeTableBuilder.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"
#include "frame/LastError.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Kdi::Rasto {

namespace {

// Kinds whose output page has both resolutions doubled.
constexpr uint32_t kDoublingMethod = kBinDoubleCubic;

// Takes 64 bits so that a doubled size is tested before narrowing: 1,200,000,000 * 2 exceeds
// int32_t and is refused, as is an empty band.
bool Fits(int64_t v) {
    return v > 0 && v <= std::numeric_limits<int32_t>::max();
}

} // namespace

CGrayToBinary::CGrayToBinary() = default;

CGrayToBinary::~CGrayToBinary() {
    // Covers a page abandoned before IPLast, whose handle would otherwise leak.
    releaseBinalizeHandle();
}

int CGrayToBinary::setInfo(CImg& image, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    const auto* record = static_cast<const tagGRAYTOBINARYINFO*>(info);
    const Kdi::tagIMAGEINFO* img = image;
    if (record->ulSize != kGrayToBinaryInfoSize || img->lBps != 8)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

void CGrayToBinary::releaseBinalizeHandle() {
    if (m_binInfo.hBinalize != nullptr)
        ReleaseBinalizeHandle(&m_binInfo);
    // Zeroing also nulls hBinalize, so a repeated release does nothing.
    m_binInfo = tagBINFUNCINFO{};
}

int CGrayToBinary::IP(CImg& image) {
    releaseBinalizeHandle();
    const int r = GrayToBinary(image);
    releaseBinalizeHandle();
    return r;
}

int CGrayToBinary::IPFirst(CImg& band) {
    releaseBinalizeHandle();
    return GrayToBinary(band);
}

int CGrayToBinary::IPMiddle(CImg& band) {
    return GrayToBinary(band);
}

int CGrayToBinary::IPLast(CImg& band) {
    // The result is kept first, so the handle goes whether or not the last band succeeded.
    const int r = GrayToBinary(band);
    releaseBinalizeHandle();
    return r;
}

int CGrayToBinary::GrayToBinary(CImg& band) {
    try {
        const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(band);
        // With doubling, a 100 x 50 band at 300 dpi becomes 200 x 100 at 600 dpi.
        const int64_t scale = m_info.Method == kDoublingMethod ? 2 : 1;
        const int64_t width = in.lWidth * scale;
        const int64_t height = in.lHeight * scale;
        if (!Fits(width) || !Fits(height))
            return kIPBadParameter;
        const auto w = static_cast<int32_t>(width);
        const auto h = static_cast<int32_t>(height);
        CImg out;
        if (!out.createImg(w, h, (w + 7) / 8, 1, 1, in.ulRGBOrder,
                           static_cast<int32_t>(in.lXResolution * scale),
                           static_cast<int32_t>(in.lYResolution * scale)))
            return kIPBadParameter;
        if (out.isNull())
            return kIPOutOfMemory;

        const auto brightness = static_cast<unsigned char>(m_info.ulBrightness & 0xFF);
        // Only the settings are rewritten for each band; hBinalize stays untouched, so a handle
        // from the previous band is passed on.
        m_binInfo.ulSize = kBinFuncInfoSize;
        m_binInfo.lMethod = static_cast<int32_t>(m_info.Method);
        if (m_info.Method == kBinAdaptRegion) {
            m_binInfo.lSliceLevel =
                std::clamp(255 - QXT72::BinarizeTableBuilder::getThresholdTableLUXII(brightness), 1, 255);
            m_binInfo.lCurSliceLevel = static_cast<int32_t>(m_info.ulContrast);
        } else {
            m_binInfo.lSliceLevel = QXT72::BinarizeTableBuilder::getThresholdTable(brightness);
            m_binInfo.lCurSliceLevel = m_binInfo.lSliceLevel;
        }

        tagKDIIMAGEINFO dst = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(out));
        tagKDIIMAGEINFO src = toKdiInfo(in);
        const int result = BinalizeRectEx(&dst, &src, &m_binInfo);
        // Both signals count: a zero result with an error set is still a failure.
        const int error = IpGetLastError();
        // A refused record, refused images or a failed whole-band kind keep
        // the 8-bit band: a white page must not pass for a binarised one.
        if (result != 0 || error != 0)
            return error == kKdiNotEnoughMemory ? kIPOutOfMemory : kIPBadParameter;
        band.attachImg(out);
        return kIPDone;
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
