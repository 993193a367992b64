// Per-side settings of the normal filters, as the data source fills them for
// each page, and the page record the normal-filter chain takes.
#pragma once

#include "filters/BinIPFilter.h"
#include "filters/DropOutColor.h"
#include "filters/EPubFilter.h"
#include "filters/EmphasisColor.h"
#include "filters/EraseBackPage.h"
#include "filters/GRC.h"
#include "filters/RastoQXTamrin/EmphasisEdge.h"
#include "filters/RastoQXTamrin/GrayToBinary.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

// Automatic colour, gray or black-and-white decision (36 bytes from the data source).
struct tagDETECTCOLORORGRAYINFO {
    uint32_t ulSize;
    int32_t lSensitivityOfAutoColor;
    uint32_t ulIntensityOfAutoColor;
    uint32_t Mode; // 0 colour, gray or b/w; 1 colour or gray; 2 colour or b/w
    int32_t lLength;
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lGrayThresholdLevel; // 0..7, clamped by the model pipeline
    uint32_t ulGrayAmount;
};
static_assert(sizeof(tagDETECTCOLORORGRAYINFO) == 36);
inline constexpr uint32_t kDetectColorOrGrayInfoSize = 36;

struct tagBLANKPAGEINFO {
    uint32_t ulSize; // 12
    int32_t lBlankSkipSlice;
    uint8_t bBlankPage; // written by the chain: 1 blank, 0 not blank
};
static_assert(sizeof(tagBLANKPAGEINFO) == 12);
inline constexpr uint32_t kBlankPageInfoSize = 12;

struct tagTEXTIMAGEDIRECTIONINFO {
    uint32_t ulSize; // 24
    int32_t tidlang;
    int32_t tidcodepage;
    int32_t nDeg; // written by the chain: detected orientation, degrees
    double dRad;  // the same in radians
};
static_assert(sizeof(tagTEXTIMAGEDIRECTIONINFO) == 24);
inline constexpr uint32_t kTextImageDirectionInfoSize = 24;

struct tagROTATE90XINFO {
    uint32_t ulSize; // 8
    int32_t lDegree; // clockwise, a multiple of 90
};
static_assert(sizeof(tagROTATE90XINFO) == 8);
inline constexpr uint32_t kRotate90xInfoSize = 8;

// Deskew options: type 1 measures the text slant before the page is turned.
struct tagSKEWCORRECTIONTYPEINFO {
    uint32_t ulSize; // 8
    uint32_t type;
};
static_assert(sizeof(tagSKEWCORRECTIONTYPEINFO) == 8);

// One side's settings; the version tag ulSize (56, 64, 68, 76 or 80) says
// which fields exist. A null pointer or a zero flag switches a stage off.
struct tagNORMALFILTERINFO {
    uint32_t ulSize;
    uint8_t bReduceMoire;
    tagDETECTCOLORORGRAYINFO* pDetectColorOrGrayInfo;
    tagDROPOUTCOLORINFO* pDropOutColorInfo;
    tagEMPHASISCOLORINFO* pEmphasisColorInfo;
    tagERASEBACKPAGEINFO* pEraseBackPageInfo;
    tagGRCINFO* pGRCInfo;
    tagEMPHASISEDGEINFO* pEmphasisEdgeInfo;
    uint8_t bAutoSize;
    uint8_t bSkewCorrection;
    tagTEXTIMAGEDIRECTIONINFO* pTextImageDirectionInfo;
    tagROTATE90XINFO* pRotate90xInfo;
    tagGRAYTOBINARYINFO* pGrayToBinaryInfo;
    uint8_t bInverse;
    tagBLANKPAGEINFO* pBlankPageInfo;
    // version 64 and up
    uint32_t bDetectResolution;
    uint32_t bColorSaturation;
    // 68 and up
    tagEPUBFILTERINFO* pEPubFilterInfo;
    // 76 and up
    tagSKEWCORRECTIONTYPEINFO* pSkewCorrectionInfo;
    uint32_t bPhotoMode;
    // 80
    tagBINIPFILTERINFO* pBinIPFilterInfo;
};

inline constexpr uint32_t kNormalFilterInfoSize56 = 56;
inline constexpr uint32_t kNormalFilterInfoSize64 = 64;
inline constexpr uint32_t kNormalFilterInfoSize68 = 68;
inline constexpr uint32_t kNormalFilterInfoSize76 = 76;
inline constexpr uint32_t kNormalFilterInfoSize80 = 80;

bool isNormalFilterInfoSize(uint32_t size);
// dst becomes src with every field that src's version lacks set to 0.
void copyNormalFilterInfo(const tagNORMALFILTERINFO& src, tagNORMALFILTERINFO& dst);

// What the chain's setInfo takes: one side (ulSize 164, 172, 176, 184 or 188)
// or both sides with the folio flag (224, 240, 248, 264 or 272).
struct tagNORMALFILTERPAGEINFO {
    uint32_t ulSize;
    Kdi::tagIMAGEINFO InputImageInfo;
    Kdi::tagIMAGEINFO OutputImageInfo; // what the data source wants delivered
    tagNORMALFILTERINFO FrontNormalFilterInfo;
    tagNORMALFILTERINFO BackNormalFilterInfo; // two-side form only
    uint8_t bFolio;                           // two-side form only
};

inline constexpr uint32_t kNormalFilterPageInfoSingleSize = 188;
inline constexpr uint32_t kNormalFilterPageInfoSize = 272;

// Page side and band state of every chain operation.
enum tagSIDE : int32_t { kSideFront = 0, kSideBack = 1 };

} // namespace Kdi::Rasto
