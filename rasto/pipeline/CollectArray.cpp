/*
 * Turns raw scanner rows of one byte per sample into 16-bit images, either a single one or a front
 * and a back. The stage classes keep the settings record from setInfo and hand it to the static
 * CollectArray methods, which check the source, build new images with create16, fill them row by
 * row and finally attach them to the caller's objects. Until a setInfo call succeeds the kept
 * record is all zero, and its width of 0 makes CollectArray refuse the image.
 */
#include "pipeline/CollectArray.h"

#include "frame/ImageLayout.h"

namespace Kdi::Rasto::QXT72 {
namespace {

// Samples held in one stored row (one plane row in line order).
int64_t samplesPerRow(const Kdi::tagIMAGEINFO& info, int32_t width) {
    return info.ulRGBOrder == 1 ? int64_t(width) : int64_t(width) * info.lSpp;
}

// Raw lines of 8 or 12 bits carry one byte per sample (the arrangement widens
// byte by byte); a narrower depth would make the widening read past a line.
bool isArrangeable(const CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<const Kdi::tagIMAGEINFO*>(image);
    return !image.isNull() && describesBlock(info) && (info.lBps == 8 || info.lBps == 12);
}

// A zero-filled 16-bit image of the source's layout; lines sized for
// lineWidth pixels, described as width pixels.
int create16(CImg& out, const Kdi::tagIMAGEINFO& src, int32_t width, int32_t lineWidth) {
    // Two bytes per sample: 100 pixels of three samples need 600 bytes a row in pixel order, but
    // 200 in line order, where each plane has its own row.
    const int32_t sync = static_cast<int32_t>(2 * samplesPerRow(src, lineWidth));
    if (!out.createImg(src.lXpos, src.lYpos, width, src.lHeight, sync, 16, src.lSpp, src.ulRGBOrder,
                       src.lXResolution, src.lYResolution))
        return kIPBadParameter;
    return out.isNull() ? kIPOutOfMemory : kIPDone;
}

uint16_t* rowOf(CImg& image, int64_t row) {
    Kdi::tagIMAGEINFO* info = image;
    return reinterpret_cast<uint16_t*>(info->pImg + row * info->lSync);
}

} // namespace

void CCollectArray::Extend12To16BitAndArrayCollect(uint16_t* dst, const uint8_t* src, int32_t count,
                                                   const tagDUMMYPIXELS&) {
    for (int32_t i = 0; i < count; ++i)
        dst[i] = src[i];
}

void CCollectArray::Extend12To16BitAndSeparate(uint16_t* front, uint16_t* back, const uint8_t* src,
                                               int32_t count, const tagDUMMYPIXELS& dummy) {
    // This halves samples, not pixels: a pixel-order row of 200 three-sample pixels has count 600,
    // so samples 0 to 299 go to the front and 300 to 599 to the back.
    const int32_t half = count / 2;
    Extend12To16BitAndArrayCollect(front, src, half, dummy);
    Extend12To16BitAndArrayCollect(back, src + half, half, dummy);
}

int CCollectArray::widenTo16(CImg& image, int32_t width, const tagDUMMYPIXELS& dummy) {
    const Kdi::tagIMAGEINFO& src = *static_cast<Kdi::tagIMAGEINFO*>(image);
    // Cropping is done through the description alone: whole rows are widened, and pixels beyond
    // width stay in the row behind the described ones. A larger width would describe pixels the
    // source lacks.
    if (width <= 0 || width > src.lWidth)
        return kIPBadParameter;
    CImg out;
    if (const int r = create16(out, src, width, src.lWidth); r != kIPDone)
        return r;
    const int64_t rows = storedRows(src);
    const auto count = static_cast<int32_t>(samplesPerRow(src, src.lWidth));
    for (int64_t y = 0; y < rows; ++y)
        Extend12To16BitAndArrayCollect(rowOf(out, y), src.pImg + y * src.lSync, count, dummy);
    image.attachImg(out);
    return kIPDone;
}

int copyCollectArrayInfo(void* info, tagCOLLECTARRAYINFO& out) {
    if (info == nullptr || static_cast<const tagCOLLECTARRAYINFO*>(info)->ulSize != kCollectArrayInfoSize)
        return kIPBadParameter;
    out = *static_cast<const tagCOLLECTARRAYINFO*>(info);
    return kIPDone;
}

int CCollectArrayForSimplex::setInfo(CImg&, void* info) {
    return copyCollectArrayInfo(info, m_info);
}

int CCollectArrayForSimplex::CollectArray(CImg& image, const tagCOLLECTARRAYINFO& info) {
    if (!isArrangeable(image))
        return kIPBadParameter;
    return widenTo16(image, info.lWidth, info.DummyPixels);
}

int CCollectArrayForDuplex::setInfo(CImg&, void* info) {
    return copyCollectArrayInfo(info, m_info);
}

int CCollectArrayForDuplex::CollectArray(CImg& image, CImg& back, const tagCOLLECTARRAYINFO& info) {
    if (!isArrangeable(image))
        return kIPBadParameter;
    const Kdi::tagIMAGEINFO& src = *static_cast<Kdi::tagIMAGEINFO*>(image);
    const int32_t half = src.lWidth / 2;
    // Both sides share each row, so an odd width has no middle to split at. With 5000 pixels per
    // row each side has 2500, and info.lWidth may be 1 to 2500.
    if (src.lWidth % 2 != 0 || src.lSync % 2 != 0 || info.lWidth <= 0 || info.lWidth > half)
        return kIPBadParameter;
    CImg front, rear;
    if (const int r = create16(front, src, info.lWidth, half); r != kIPDone)
        return r;
    if (const int r = create16(rear, src, info.lWidth, half); r != kIPDone)
        return r;
    const int64_t rows = storedRows(src);
    const auto count = static_cast<int32_t>(samplesPerRow(src, src.lWidth));
    for (int64_t y = 0; y < rows; ++y)
        Extend12To16BitAndSeparate(rowOf(front, y), rowOf(rear, y), src.pImg + y * src.lSync, count,
                                   info.DummyPixels);
    // Both sides are complete here; the earlier returns leave image and back as they were.
    image.attachImg(front);
    back.attachImg(rear);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
