// Shading stage of one side. The scanner corrects shading itself, so the
// stage leaves pages alone; it keeps the platen colour (the mean of the white
// reference line) and paints it where a page lies outside the document.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"
#include "frame/KdiRect.h"
#include "pipeline/ShadingInfo.h"

namespace Kdi::Rasto::QXT72 {

// Writes the pixels [from, to) of a row of spp-sample pixels with samples.
void paintPixels(uint8_t* row, int32_t from, int32_t to, const uint8_t samples[3], int spp);

class CShading : public CIPBase {
public:
    const char* getName() const override { return "Shading"; }
    int IP(CImg&) override { return kIPDone; }
    int IPFirst(CImg&) override { return kIPDone; }
    int IPMiddle(CImg&) override { return kIPDone; }
    int IPLast(CImg&) override { return kIPDone; }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoLast(CImg& band, void* info) override { return setInfo(band, info); }

    // Platen colour from a one-row reference line of 8- or 16-bit samples;
    // kIPBadParameter keeps the previous colour.
    int makeShadingData(const CImg& line);

    // Paints everything outside rect (left, top, right, bottom edges) of an
    // 8-bit page whose colour-ness matches the platen colour.
    int fixPlatenImage(CImg& image, const Kdi::tagRECT& rect);
    int fixPlatenImage(CImg& image) { return fixPlatenImage(image, Kdi::tagRECT{0, 0, 0, 0}); }

    const tagSHADING_AVARAGE& platenColor() const { return m_average; }

    // The samples fixPlatenImage paints into a pixel-order page of this
    // description; false when it would paint nothing there.
    bool platenSamples(const Kdi::tagIMAGEINFO& image, uint8_t samples[3]) const;

private:
    tagSHADINGINFO m_info;
    tagSHADING_AVARAGE m_average;
};

} // namespace Kdi::Rasto::QXT72
