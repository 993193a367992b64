/*
 * Runs the graded bilevel filter in place at the level taken from the record. The level starts at
 * 0, which setInfo itself would refuse, so a successful setInfo has to come before filter.
 */
#include "filters/EPubFilter.h"

#include "filters/KdiIp/CBinFilter.h"
#include "filters/StagePixels.h"

namespace Kdi::Rasto {
namespace {
constexpr uint32_t kFirstLevel = 1;
constexpr uint32_t kLastLevel = 6;
} // namespace

int CEPubFilter::setInfo(CImg&, void* info) {
    auto* record = static_cast<tagEPUBFILTERINFO*>(info);
    if (record == nullptr || record->ulSize != kBilevelFilterInfoSize || record->ulLevel < kFirstLevel ||
        record->ulLevel > kLastLevel)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CEPubFilter::filter(CImg& page) {
    tagKDIIMAGEINFO img = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(page));
    // The patterns are used inverted, so the graded set dilates the strokes.
    tagBINFILTERINFO request{kBinFilterInfoSize, m_info.ulLevel | kBinModeGraded, 0, nullptr, nullptr};
    // Source and destination are the same descriptor, so the result replaces the page; a nonzero
    // answer becomes a bad parameter.
    return BinFilter(&img, &img, &request) != 0 ? kIPBadParameter : kIPDone;
}

} // namespace Kdi::Rasto
