/*
 * Cleans a 1-bit page in up to two steps chosen by the bits of the stored record: dot removal,
 * then edge smoothing. One descriptor serves as source and destination, so smoothing works on the
 * page with its dots already gone.
 */
#include "filters/BinIPFilter.h"

#include "filters/KdiIp/CBinFilter.h"
#include "filters/KdiIp/EraseDot.h"
#include "filters/StagePixels.h"

namespace Kdi::Rasto {
namespace {
constexpr uint32_t kTypeEraseDots = 0x1;
constexpr uint32_t kTypeSmoothEdges = 0x2;
// Fill one-pixel notches and remove one-pixel bumps.
constexpr uint32_t kSmoothEdgesMode = 0x1 | 0x2;
} // namespace

int CBinIPFilter::setInfo(CImg&, void* info) {
    auto* record = static_cast<tagBINIPFILTERINFO*>(info);
    if (record == nullptr || record->ulSize != kBilevelFilterInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CBinIPFilter::filter(CImg& page) {
    tagKDIIMAGEINFO img = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(page));
    if ((m_info.type & kTypeEraseDots) != 0) {
        // Specks of 0 pixels first, then specks of 1 pixels.
        for (int32_t zeroIsWhite : {0, 1}) {
            tagERASEDOTINFO request{kEraseDotInfoMinSize, zeroIsWhite, nullptr};
            // The two kernels report failure in opposite ways: EraseDot by zero, BinFilter by a
            // nonzero value.
            if (EraseDot(&img, &img, &request) == 0)
                return kIPBadParameter;
        }
    }
    if ((m_info.type & kTypeSmoothEdges) != 0) {
        // With neither bit set, as in the default record, the page passes unchanged.
        tagBINFILTERINFO request{kBinFilterInfoSize, kSmoothEdgesMode, 0, nullptr, nullptr};
        if (BinFilter(&img, &img, &request) != 0)
            return kIPBadParameter;
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
