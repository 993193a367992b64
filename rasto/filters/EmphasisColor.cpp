/*
 * Accepts a record only together with an 8-bit three-sample image and copies it for the pass,
 * keeping the former record on refusal.
 */
#include "filters/EmphasisColor.h"

#include "frame/Img.h"

namespace Kdi::Rasto {

int CEmphasisColor::setInfo(CImg& image, void* info) {
    auto* record = static_cast<tagEMPHASISCOLORINFO*>(info);
    const Kdi::tagIMAGEINFO& img = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (record == nullptr || record->ulSize != kColorChannelInfoSize || img.lBps != 8 || img.lSpp != 3)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

} // namespace Kdi::Rasto
