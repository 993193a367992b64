// The raw-data collector of the model pipeline: decodes the scanner's JPEG
// page (splitting a two-sided stream into its sides first), or arranges
// uncompressed raw lines.
#pragma once

#include "pipeline/CollectArray.h"

namespace Kdi::Rasto::QXT72 {

class CCollectArrayForJpeg : public CCollectArray {
public:
    explicit CCollectArrayForJpeg(bool duplex) : m_duplex(duplex) {}

    const char* getName() const override { return "CCollectArrayForJpeg"; }
    int IP(CImg& image) override;
    // Whole pages only.
    int IPFirst(CImg&) override { return kIPNotSupported; }
    int IPMiddle(CImg&) override { return kIPNotSupported; }
    int IPLast(CImg&) override { return kIPNotSupported; }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg&, void*) override { return kIPNotSupported; }
    int setInfoMiddle(CImg&, void*) override { return kIPNotSupported; }
    int setInfoLast(CImg&, void*) override { return kIPNotSupported; }
    void getBackImage(CImg& image) override { image.attachImg(m_back); }
    void setBackImage(CImg& image) override { m_back.attachImg(image); }

    // Decodes a JPEG image of order 3 into an 8-bit pixel-order image of at
    // most `lines` lines (as many as the stream holds data for).
    static int DecompressJpeg(CImg& image, int32_t lines);

private:
    int Separate(CImg& image);

    CImg m_back;
    bool m_duplex;
    tagCOLLECTARRAYINFO m_info{};
};

} // namespace Kdi::Rasto::QXT72
