/*
 * Checks and copies the record whose ulColor the pass reads; a refused record leaves the former
 * one.
 */
#include "filters/DropOutColor.h"

namespace Kdi::Rasto {

int CDropOutColor::setInfo(CImg&, void* info) {
    auto* record = static_cast<tagDROPOUTCOLORINFO*>(info);
    if (record == nullptr || record->ulSize != kColorChannelInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

} // namespace Kdi::Rasto
