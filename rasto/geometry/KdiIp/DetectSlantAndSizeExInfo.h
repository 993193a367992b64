// Records of the slant-and-size detection entry: the request common to all
// detector kinds, the kind-13 request and its scanner, scan, setting and
// carrier-sheet records. Each begins with its size, which is its version tag:
// the values are those of the original 32-bit layout, whatever sizeof says.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"

#include <cstdint>

inline constexpr uint32_t kDetectSlantSizeExBasicSize = 76;
inline constexpr uint32_t kOneRadiateExRequestSize = 88;
inline constexpr uint32_t kOneRadiateExScannerInfoSize = 28;
inline constexpr uint32_t kOneRadiateExScanInfoSize = 120;
inline constexpr uint32_t kOneRadiateExSettingInfoSize = 112;
inline constexpr uint32_t kOneRadiateExCarrierSheetInfoSize = 52;

// The detector kind of the page pipeline.
inline constexpr int32_t kDetectKindOneRadiateEx = 13;

// Phases of a request.
enum DetectSlantSizePhase : int32_t {
    kPhaseInit = 0,
    kPhaseFirstBand = 1,
    kPhaseMiddleBand = 2,
    kPhaseLastBand = 3,
    kPhaseRelease = 4,
    kPhaseWholePage = 5,
    kPhaseResult = 6,
};

// Results wanted (dwFlags).
inline constexpr uint32_t kWantRectangle = 0x1;
inline constexpr uint32_t kWantCorners = 0x2;
inline constexpr uint32_t kWantSlant = 0x4;

// Result codes of the entry.
inline constexpr int kDetectInvalidParameter = 87;
inline constexpr int kDetectNotEnoughMemory = 8;
inline constexpr int kDetectNotSupported = 120;

struct tagSLANTSIZE {
    int32_t cx;
    int32_t cy;
};

struct tagDETECTSLANTSIZEEXBASIC {
    uint32_t cbsize; // at least 76
    int32_t dwKind;
    void* hHandle; // the entry's handle to its detector; null before init and after release
    int32_t dwPhase;
    uint32_t dwFlags;
    Kdi::tagPOINT rectXY; // out: top-left of the upright rectangle
    tagSLANTSIZE rectSize;
    Kdi::tagPOINT leftTop;
    Kdi::tagPOINT rightTop;
    Kdi::tagPOINT leftBottom;
    Kdi::tagPOINT rightBottom;
    Kdi::tagPOINT slantVector;
};

struct tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO {
    uint32_t cbsize;            // 28
    Kdi::tagPOINT sensorPos[2]; // -1 when not given
    int32_t duplex_offset;      // line offset of the back sensor against the front one
    uint8_t bIsBackBlack;       // read from size 25 on
    uint8_t padding[3];
};
static_assert(sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO) == kOneRadiateExScannerInfoSize);

struct tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO {
    uint32_t cbsize;  // 120
    int32_t shadowID; // 1 front side or duplex page, 0 back side
    tagSLANTSIZE paperSize;
    int32_t topMargin;
    int32_t bottomMargin;
    int32_t leftMargin;
    int32_t rightMargin;
    uint8_t DuplexScan; // the back band is described by pImg
    uint8_t padding1[3];
    tagKDIIMAGEINFO* pImg;
    uint32_t reserved[5];
    Kdi::tagPOINT rectXYBack; // out: the back side's results
    tagSLANTSIZE rectSizeBack;
    Kdi::tagPOINT leftTopBack;
    Kdi::tagPOINT rightTopBack;
    Kdi::tagPOINT leftBottomBack;
    Kdi::tagPOINT rightBottomBack;
    Kdi::tagPOINT slantVectorBack;
    uint8_t bCarrierSheetMode; // read from size 117 on
    uint8_t padding2[3];
};

struct tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO {
    uint32_t cbsize; // 52
    uint32_t dwTag;
    uint32_t th_br[2]; // three 8-bit levels packed in each word
    int32_t len_belt;  // micrometres
    int32_t len_ignore;
    uint32_t dwTh_black;
    tagSLANTSIZE SheetSize;
    int32_t SheetMargin[4];
};
static_assert(sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO) ==
              kOneRadiateExCarrierSheetInfoSize);

// Every negative tuning word selects the detector's default.
struct tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO {
    uint32_t cbsize; // 112; below 64 refused
    int32_t distance;
    int32_t simplex_edge_th[2];
    int32_t duplex_edge_th[2];
    int32_t duplex_br_th[2];
    int32_t revise_margin_front[4]; // trim widths: top, left, right, bottom
    int32_t revise_margin_back[4];
    uint8_t bIsBaseBack[2]; // per side; read from size 66 on
    uint8_t padding[2];
    uint32_t dwProcessFlag;
    int32_t dwReserved1; // black-background tuning
    int32_t dwReserved2;
    int32_t dwReserved3;
    int32_t dwReserved4;
    int32_t duplex_cs_edge_th[2];
    int32_t duplex_cs_br_th[2];
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO* pCSInfo;
    int32_t csinfo_count;
};

// Setting record sizes from which optional fields are read.
inline constexpr uint32_t kSettingMinSize = 64;
inline constexpr uint32_t kSettingWithBaseBack = 66;
inline constexpr uint32_t kSettingWithProcessFlag = 88;
inline constexpr uint32_t kScannerWithBackBlack = 25;
inline constexpr uint32_t kScanWithCarrierSheet = 117;

struct tagDETECTSLANTSIZEEX_ONERADIATE_EX : tagDETECTSLANTSIZEEXBASIC {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO* pScannerInfo;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO* pScanInfo;       // also carries the back side's results
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO* pSettingInfo; // may be null
};
