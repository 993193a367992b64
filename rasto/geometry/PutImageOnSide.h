// Folio page: joins the front and back of a folded sheet into one image, the
// front on the left and the back on the right, band by band. Lines of either
// side that have no partner yet wait for the next band; areas no side covers
// take the platen colour.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

struct tagPUTIMAGEONSIDEINFO {
    uint32_t ulSize;      // 24
    int32_t lLinePadding; // 1: lines padded to whole bytes, else to 4 bytes
    CImg* pOtherImage;
    uint8_t bFront; // 1: the stage's page is the front (it goes left)
    void* pShading; // QXT72::CShading of the stage page's side, or null
    void* pOtherShading;
};
inline constexpr uint32_t kPutImageOnSideInfoSize = 24;

class CPutImageOnSide : public CIPBase {
public:
    const char* getName() const override { return "PutImageOnSide"; }
    int IP(CImg& page) override;
    int IPFirst(CImg& band) override { return PutImageOnSide(band, true); }
    int IPMiddle(CImg& band) override { return PutImageOnSide(band, true); }
    int IPLast(CImg& band) override;
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override;
    int setInfoLast(CImg& band, void* info) override { return setInfoMiddle(band, info); }

    int PutImageOnSide(CImg& page, bool moreBands);
    // Lines of the left (0) or right (1) side waiting for a partner.
    int32_t waitingLines(int side) const;

private:
    void emptyCarries();

    tagPUTIMAGEONSIDEINFO m_info{kPutImageOnSideInfoSize, 1, nullptr, 1, nullptr, nullptr};
    CImg m_carry[2];
};

} // namespace Kdi::Rasto
