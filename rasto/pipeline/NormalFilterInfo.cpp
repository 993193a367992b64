/*
 * Accepts or rejects a settings record by its version tag, and copies one without reading fields
 * that the source's tag does not cover.
 */
#include "pipeline/NormalFilterInfo.h"

namespace Kdi::Rasto {

// The tag must match exactly: 60 is refused although it lies between two valid versions.
bool isNormalFilterInfoSize(uint32_t size) {
    return size == kNormalFilterInfoSize56 || size == kNormalFilterInfoSize64 ||
           size == kNormalFilterInfoSize68 || size == kNormalFilterInfoSize76 ||
           size == kNormalFilterInfoSize80;
}

void copyNormalFilterInfo(const tagNORMALFILTERINFO& src, tagNORMALFILTERINFO& dst) {
    // Clearing first zeroes what a short version leaves out, so src and dst must be different
    // objects. Pointers are copied as they are, and both records then share the sub-records.
    dst = tagNORMALFILTERINFO{};
    dst.ulSize = src.ulSize;
    dst.bReduceMoire = src.bReduceMoire;
    dst.pDetectColorOrGrayInfo = src.pDetectColorOrGrayInfo;
    dst.pDropOutColorInfo = src.pDropOutColorInfo;
    dst.pEmphasisColorInfo = src.pEmphasisColorInfo;
    dst.pEraseBackPageInfo = src.pEraseBackPageInfo;
    dst.pGRCInfo = src.pGRCInfo;
    dst.pEmphasisEdgeInfo = src.pEmphasisEdgeInfo;
    dst.bAutoSize = src.bAutoSize;
    dst.bSkewCorrection = src.bSkewCorrection;
    dst.pTextImageDirectionInfo = src.pTextImageDirectionInfo;
    dst.pRotate90xInfo = src.pRotate90xInfo;
    dst.pGrayToBinaryInfo = src.pGrayToBinaryInfo;
    dst.bInverse = src.bInverse;
    dst.pBlankPageInfo = src.pBlankPageInfo;
    // Versions are cumulative: a tag of 76 passes this test and the next two, but not the one for
    // 80.
    if (src.ulSize >= kNormalFilterInfoSize64) {
        dst.bDetectResolution = src.bDetectResolution;
        dst.bColorSaturation = src.bColorSaturation;
    }
    if (src.ulSize >= kNormalFilterInfoSize68)
        dst.pEPubFilterInfo = src.pEPubFilterInfo;
    if (src.ulSize >= kNormalFilterInfoSize76) {
        dst.pSkewCorrectionInfo = src.pSkewCorrectionInfo;
        dst.bPhotoMode = src.bPhotoMode;
    }
    if (src.ulSize >= kNormalFilterInfoSize80)
        dst.pBinIPFilterInfo = src.pBinIPFilterInfo;
}

} // namespace Kdi::Rasto
