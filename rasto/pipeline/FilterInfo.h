// Settings records of one page of the scanner model's pipeline: the
// description of the raw scan and of the page wanted, the normal-filter
// settings and the model's own stage settings, with the smaller records they
// point to. The data source owns and fills them; the pipeline writes results
// (corners, rectangle, slant) back into the pointed-to records.
#pragma once

#include "filters/SRGBConversion.h"
#include "frame/Img.h"
#include "frame/KdiRect.h"
#include "pipeline/NormalFilterInfo.h"
#include "pipeline/ShadingInfo.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

// The document found on one side; coordinates in pixels of the page as it is
// when detection runs (resolution changes rescale the corners in place).
struct tagDETECT4POINTSINFO {
    uint32_t ulSize; // 104; detection accepts any size above 83
    Kdi::tagPOINT LeftTop;
    Kdi::tagPOINT RightTop;
    Kdi::tagPOINT LeftBottom;
    Kdi::tagPOINT RightBottom;
    Kdi::tagRECT rectDoc;
    Kdi::tagPOINT vectorSlant;
    Kdi::tagPOINT Size; // x width, y height; the data source presets the measured length
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lLeftMargin;
    int32_t lRightMargin;
    // read from size 100 on
    int32_t lTrimTop;
    int32_t lTrimBottom;
    int32_t lTrimLeft;
    int32_t lTrimRight;
    uint8_t bDuplexFlag; // read from the back record of a two-sided page of size 101 and up
};
static_assert(sizeof(tagDETECT4POINTSINFO) == 104);
inline constexpr uint32_t kDetect4PointsInfoSize = 104;

struct tagFEEDINGDIRECTIONINFO {
    uint32_t ulSize;      // 20
    uint32_t ulDirection; // 180: the document went through upside down
    int32_t lLength;      // document length in scan lines
    int32_t lTopMargin;
    int32_t lBottomMargin;
};
static_assert(sizeof(tagFEEDINGDIRECTIONINFO) == 20);
inline constexpr uint32_t kFeedingDirectionInfoSize = 20;
inline constexpr uint32_t kFeedingTurned = 180;

struct tagSHADOWAREAINFO {
    uint32_t ulSize; // 16
    int32_t lLength; // document length in scan lines
    int32_t lScannerTopMargin;
    int32_t lScannerBottomMargin;
};
static_assert(sizeof(tagSHADOWAREAINFO) == 16);
inline constexpr uint32_t kShadowAreaInfoSize = 16;

// Raw-data arrangement switch (only the front record is consulted).
struct tagCOLLECTMODEINFO {
    uint32_t ulSize;
    uint32_t ulMode; // 0 arrange and stop, 1 already arranged, other: arrange and go on
};
inline constexpr uint32_t kCollectArrangeAndStop = 0;
inline constexpr uint32_t kCollectAlreadyArranged = 1;

struct tagSPECIALFILTERINFO {
    uint32_t ulSize; // 36, not checked
    tagSHADINGINFO* pShadingInfo;
    tagSRGBCONVERSIONINFO* pSRGBConversionInfo;
    tagDETECT4POINTSINFO* pDetect4PointsInfo;
    tagFEEDINGDIRECTIONINFO* pFeedingDirectionInfo;
    tagSHADOWAREAINFO* pRemoveShadowInfo;
    uint8_t bCardScan;
    void* pColorGapCorrectInfo; // any non-null value switches the correction on; never read
    tagCOLLECTMODEINFO* pCollectArrayInfo;
};
inline constexpr uint32_t kSpecialFilterInfoSize = 36;

struct tagFILTERSIMPLEXINFO {
    uint32_t ulSize; // 224
    Kdi::tagIMAGEINFO InputImageInfo;
    Kdi::tagIMAGEINFO OutputImageInfo;
    tagNORMALFILTERINFO NormalFilterInfo;
    tagSPECIALFILTERINFO SpecialFilterInfo;
};
inline constexpr uint32_t kFilterSimplexInfoSize = 224;

struct tagFILTERDUPLEXINFO {
    uint32_t ulSize;                  // 344
    Kdi::tagIMAGEINFO InputImageInfo; // lWidth and lSync of one side
    Kdi::tagIMAGEINFO OutputImageInfo;
    tagNORMALFILTERINFO FrontNormalFilterInfo;
    tagNORMALFILTERINFO BackNormalFilterInfo;
    uint8_t bFolio; // front and back are joined into one page
    tagSPECIALFILTERINFO FrontSpecialFilterInfo;
    tagSPECIALFILTERINFO BackSpecialFilterInfo;
};
inline constexpr uint32_t kFilterDuplexInfoSize = 344;

} // namespace Kdi::Rasto::QXT72
