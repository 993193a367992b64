// Pipeline stage that removes the false-colour bands a sheet-fed sensor
// leaves at the horizontal edges of black-on-white content.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

inline constexpr uint32_t kColorGapCorrectInfoSize = 8;

struct tagCOLORGAPCORRECTINFO {
    uint32_t ulSize;
    uint32_t ulLightOrder; // 1 when the page is fed turned by 180 degrees
};
static_assert(sizeof(tagCOLORGAPCORRECTINFO) == kColorGapCorrectInfoSize);

class CColorGapCorrect : public CIPBase {
public:
    CColorGapCorrect();
    ~CColorGapCorrect() override;
    CColorGapCorrect(const CColorGapCorrect&) = delete;
    CColorGapCorrect& operator=(const CColorGapCorrect&) = delete;

    const char* getName() const override { return "ColorGapCorrect"; }
    int IP(CImg& image) override;
    int IPFirst(CImg& band) override;
    int IPMiddle(CImg& band) override { return band_(band, false); }
    int IPLast(CImg& band) override { return band_(band, true); }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

private:
    int band_(CImg& band, bool last);
    void release();

    uint32_t m_lightOrder = 0;
    void* m_handle = nullptr;
    // After each band: its width, the lines held back (height word), sample
    // format, order and resolutions.
    Kdi::tagIMAGEINFO m_saved{};
};

} // namespace Kdi::Rasto
