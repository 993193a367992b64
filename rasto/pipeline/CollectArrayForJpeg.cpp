/*
 * Brings a scanned page, compressed or raw, to one uncompressed image per side. IP picks the path
 * from the image's order and the duplex flag; two-sided JPEG data is split into two streams, each
 * then decoded like a one-sided page. The front or only side replaces the caller's image, while
 * the back stays in m_back for getBackImage. setInfo has to come first, since its record supplies
 * the line limit and the raw width.
 */
#include "pipeline/CollectArrayForJpeg.h"

#include "frame/ImgForOverwrite.h"
#include "frame/ImgJpg.h"
#include "frame/RastoLog.h"
#include "pipeline/DuplexJpegSplit.h"

namespace Kdi::Rasto::QXT72 {

int CCollectArrayForJpeg::setInfo(CImg&, void* info) {
    return copyCollectArrayInfo(info, m_info);
}

int CCollectArrayForJpeg::IP(CImg& image) {
    const Kdi::tagIMAGEINFO* info = image;
    if (info->ulRGBOrder > 2)
        return m_duplex ? Separate(image) : DecompressJpeg(image, m_info.lHeight);
    return m_duplex ? CCollectArrayForDuplex::CollectArray(image, m_back, m_info)
                    : CCollectArrayForSimplex::CollectArray(image, m_info);
}

int CCollectArrayForJpeg::DecompressJpeg(CImg& image, int32_t lines) {
    const Kdi::tagIMAGEINFO& src = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (image.isNull() || src.ulRGBOrder <= 2)
        return kIPBadParameter;
    switch (CImgJpg::Decompress(image, lines, JpegLines::kWithData, "DecompressJpeg")) {
    case JpegDecodeResult::kDone:
        return kIPDone;
    case JpegDecodeResult::kNoMemory:
        return kIPOutOfMemory;
    case JpegDecodeResult::kUnusable:
        break;
    }
    return kIPBadParameter;
}

int CCollectArrayForJpeg::Separate(CImg& image) {
    const Kdi::tagIMAGEINFO& src = *static_cast<Kdi::tagIMAGEINFO*>(image);
    // Both sides have the same width, so an odd total cannot be split.
    if (image.isNull() || src.tImageSize == 0 || src.lWidth <= 0 || src.lWidth % 2 != 0)
        return kIPBadParameter;
    const int32_t sideWidth = src.lWidth / 2;
    CImg sides[2];
    for (CImg& side : sides) {
        // Each side keeps only the bytes the split writes.
        if (!createJpgForOverwrite(side, sideWidth, 8, src.lSpp, src.lXResolution, src.lYResolution,
                                   src.tImageSize))
            return kIPOutOfMemory;
    }
    Kdi::tagIMAGEINFO* info[2] = {sides[0], sides[1]};
    // Each side may grow to the size of the whole stream, which is enough for the header, its own
    // intervals and an end marker.
    JpegOutput out[2] = {{info[0]->pImg, info[0]->tImageSize}, {info[1]->pImg, info[1]->tImageSize}};
    if (splitDuplexJpeg(src.pImg, src.tImageSize, sideWidth, out[0], out[1]) != kIPDone) {
        Kdi::KdiLogger::writeLog("Separate() unusable two-sided stream");
        return kIPBadParameter;
    }
    for (int i = 0; i < 2; ++i) {
        // The buffer was sized for both sides, so the decoder must be told how many bytes this
        // side received.
        info[i]->tImageSize = static_cast<uint32_t>(out[i].size);
        if (const int r = DecompressJpeg(sides[i], m_info.lHeight); r != kIPDone)
            return r;
    }
    // Nothing is handed over until both sides are decoded, so a failure on the back leaves image
    // and m_back unchanged.
    image.attachImg(sides[0]);
    m_back.attachImg(sides[1]);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
