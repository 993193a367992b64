// The scanner's JPEG page decoded: through the raw-data collector of the page
// pipeline (one- or two-sided) and through the image class's own decoder.
// Input: a flag byte (bit 0 two-sided, bit 1 colour, bit 2 every line asked
// for is given), the side width and the line count less one (16 bits each,
// modulo 512), then the stream.
#include "frame/IPBase.h"
#include "frame/ImgJpg.h"
#include "pipeline/CollectArrayForJpeg.h"

#include "FuzzInput.h"

#include <cstring>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// Pages are kept small so that a run spends its time in the parsers.
constexpr int32_t kMaxSide = 512;

CImg JpegImage(const std::vector<uint8_t>& stream, int32_t width, int32_t spp) {
    CImg img;
    if (!stream.empty() && img.createJpg(width, 8, spp, 300, 300, uint32_t(stream.size())))
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(img)->pImg, stream.data(), stream.size());
    return img;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    const uint8_t flags = in.u8();
    const bool duplex = (flags & 1) != 0;
    const int32_t spp = (flags & 2) != 0 ? 3 : 1;
    const int32_t width = 1 + in.u16() % kMaxSide;
    const int32_t lines = 1 + in.u16() % kMaxSide;
    const std::vector<uint8_t> stream = in.rest();

    {
        CImg raw = JpegImage(stream, duplex ? 2 * width : width, spp);
        if (!raw.isNull()) {
            CCollectArrayForJpeg collector(duplex);
            tagCOLLECTARRAYINFO info{kCollectArrayInfoSize, {0, 0, 0}, width, lines, 0};
            collector.IPInterface(raw, &info);
            CImg back;
            collector.getBackImage(back);
        }
    }
    {
        CImg page = JpegImage(stream, width, spp);
        if (!page.isNull())
            CImgJpg::Decompress(page, lines, (flags & 4) != 0 ? JpegLines::kAsked : JpegLines::kWithData,
                                "fuzz");
    }
    return 0;
}
