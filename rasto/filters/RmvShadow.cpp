/*
 * Keeps a size-checked copy of the settings, then turns them into the single edge row that
 * RemoveShadow needs for the page.
 */
#include "filters/RmvShadow.h"

#include "filters/KdiIp/RemoveShadow.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"

namespace Kdi::Rasto::QXT72 {

int CRmvShadow::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagRMVSHADOWINFO*>(info);
    if (record == nullptr || record->ulSize != kRmvShadowInfoSize || record->lLength <= 0)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CRmvShadow::IP(CImg& image) {
    tagKDIIMAGEINFO kdi = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(image));
    tagREMOVE_SHADOW_INFO request{};
    request.ulSize = kRemoveShadowInfoSize;
    request.bFront = m_info.bFront;
    // With lOffset 40 and lLength 1000, the front uses row 40 and the back row 1040.
    request.lDocumentLine = m_info.bFront ? m_info.lOffset : m_info.lOffset + m_info.lLength;
    // The page goes on whether or not a shadow was painted.
    RemoveShadow(&kdi, &request);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
