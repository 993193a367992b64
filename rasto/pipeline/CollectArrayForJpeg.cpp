#include "pipeline/CollectArrayForJpeg.h"

#include "frame/JpegCoder.h"
#include "frame/RastoLog.h"
#include "pipeline/DuplexJpegSplit.h"
#include "pipeline/JpegStreamHeader.h"

#include <algorithm>
#include <jerror.h>

namespace Kdi::Rasto::QXT72 {
namespace {

constexpr const char* kDecompress = "DecompressJpeg";
constexpr int kEndOfImage = 0xD9;

struct Decoder {
    jpeg_decompress_struct coder{};
    jpeg_error_mgr err{};
    jmp_buf jump{};
    bool live = false;

    ~Decoder() {
        if (live)
            jpeg_destroy_decompress(&coder);
    }
};

// Lines decoded from data the stream really holds: libjpeg pads a short
// stream with filler rows and reports the end of data only by a warning.
int32_t linesWithData(const jpeg_decompress_struct& coder) {
    const int64_t rowsWithData = int64_t(coder.input_iMCU_row) - 1;
    return static_cast<int32_t>(std::max<int64_t>(0, rowsWithData * coder.max_v_samp_factor * DCTSIZE));
}

// libjpeg lays out its component planes from the frame header as it reads
// it, so a height forced only afterwards misplaces the subsampled colour rows
// near the bottom of the page, and a header stating 0 lines is refused
// outright. The header states the forced height while it is read, then gets
// its own value back (the decoder never reads it again).
class ForcedFrameHeight {
public:
    ForcedFrameHeight(uint8_t* stream, size_t size, int32_t lines) {
        JpegStreamHeader h;
        if (lines > 0 && lines <= JPEG_MAX_DIMENSION && readJpegStreamHeader(stream, size, h) &&
            h.heightAt != 0) {
            m_field = stream + h.heightAt;
            m_saved = readWord16(m_field);
            writeWord16(m_field, uint32_t(lines));
        }
    }
    ~ForcedFrameHeight() {
        if (m_field != nullptr)
            writeWord16(m_field, m_saved);
    }
    ForcedFrameHeight(const ForcedFrameHeight&) = delete;
    ForcedFrameHeight& operator=(const ForcedFrameHeight&) = delete;

private:
    uint8_t* m_field = nullptr;
    uint32_t m_saved = 0;
};

} // namespace

int CCollectArrayForJpeg::setInfo(CImg&, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    m_info = *static_cast<const tagCOLLECTARRAYINFO*>(info);
    return kIPDone;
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
    Decoder d;
    createDecompErrorMgr(&d.coder, &d.err, &d.jump);
    int initResult;
    {
        const ForcedFrameHeight forced(src.pImg, src.tImageSize, lines);
        initResult = initJpegDecompress(&d.coder, src.pImg, src.tImageSize, lines);
    }
    if (initResult != 0) {
        Kdi::KdiLogger::writeLog("%s initJpegDecompress() '%s'", kDecompress, getDcmpLastErrorMsg());
        return kIPBadParameter;
    }
    d.live = true;

    // Scanner pages are gray or RGB; other colour spaces have no later stage.
    if (d.coder.output_components != 1 && d.coder.output_components != 3) {
        Kdi::KdiLogger::writeLog("%s createImg() return false", kDecompress);
        return kIPBadParameter;
    }
    CImg page;
    if (!page.createImg(static_cast<int32_t>(d.coder.output_width), lines, 8, d.coder.output_components, 0,
                        src.lXResolution, src.lYResolution)) {
        Kdi::KdiLogger::writeLog("%s createImg() return false", kDecompress);
        return kIPBadParameter;
    }
    if (page.isNull()) {
        Kdi::KdiLogger::writeLog("%s nomemory", kDecompress);
        return kIPOutOfMemory;
    }
    Kdi::tagIMAGEINFO* out = page;
    int32_t delivered = lines;
    long warnings = d.err.num_warnings;
    for (int32_t y = 0; y < delivered && d.coder.output_scanline < d.coder.output_height; ++y) {
        if (decompressFromJpegFile(&d.coder, out->lSync, 1, out->pImg + int64_t(y) * out->lSync) != 0) {
            d.live = false; // the wrapper destroyed the coder
            Kdi::KdiLogger::writeLog("%s decompressFromJpegFile() '%s'", kDecompress, getDcmpLastErrorMsg());
            return d.err.msg_code == JERR_OUT_OF_MEMORY ? kIPOutOfMemory : kIPBadParameter;
        }
        if (d.err.num_warnings != warnings) {
            warnings = d.err.num_warnings;
            if (d.coder.unread_marker == kEndOfImage)
                delivered = std::min(delivered, linesWithData(d.coder));
        }
    }
    delivered = std::min<int32_t>(delivered, static_cast<int32_t>(d.coder.output_scanline));
    if (delivered <= 0) {
        Kdi::KdiLogger::writeLog("%s decompressFromJpegFile() '%s'", kDecompress, getDcmpLastErrorMsg());
        return kIPBadParameter;
    }
    if (d.coder.output_scanline == d.coder.output_height) {
        d.live = false;
        if (termJpegDecompress(&d.coder) != 0) {
            Kdi::KdiLogger::writeLog("%s termJpegDecompress() '%s'", kDecompress, getDcmpLastErrorMsg());
            return kIPBadParameter;
        }
    } // else the rest is filler: the decoder is dropped unfinished
    out->lHeight = delivered;
    out->tImageSize = static_cast<uint32_t>(delivered) * static_cast<uint32_t>(out->lSync);
    image.attachImg(page);
    return kIPDone;
}

int CCollectArrayForJpeg::Separate(CImg& image) {
    const Kdi::tagIMAGEINFO& src = *static_cast<Kdi::tagIMAGEINFO*>(image);
    // Both sides have the same width, so an odd total cannot be split.
    if (image.isNull() || src.tImageSize == 0 || src.lWidth <= 0 || src.lWidth % 2 != 0)
        return kIPBadParameter;
    const int32_t sideWidth = src.lWidth / 2;
    CImg sides[2];
    for (CImg& side : sides) {
        if (!side.createJpg(sideWidth, 8, src.lSpp, src.lXResolution, src.lYResolution, src.tImageSize))
            return kIPOutOfMemory;
    }
    auto outputOf = [](CImg& side) {
        Kdi::tagIMAGEINFO* info = side;
        return JpegOutput{info->pImg, info->tImageSize};
    };
    JpegOutput front = outputOf(sides[0]), back = outputOf(sides[1]);
    if (splitDuplexJpeg(src.pImg, src.tImageSize, sideWidth, front, back) != kIPDone) {
        Kdi::KdiLogger::writeLog("Separate() unusable two-sided stream");
        return kIPBadParameter;
    }
    static_cast<Kdi::tagIMAGEINFO*>(sides[0])->tImageSize = static_cast<uint32_t>(front.size);
    static_cast<Kdi::tagIMAGEINFO*>(sides[1])->tImageSize = static_cast<uint32_t>(back.size);
    for (CImg& side : sides) {
        if (const int r = DecompressJpeg(side, m_info.lHeight); r != kIPDone)
            return r;
    }
    image.attachImg(sides[0]);
    m_back.attachImg(sides[1]);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
