// Calibration registers of the analogue front end and the LEDs, filled by the
// data source and written by the light adjustment after each calibration scan.
#pragma once

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kAdjustInfoSize = 68;

// The registers of one side, as SET ADJUST DATA sends them.
struct tagADJUSTBLOCK {
    uint8_t Gain1[3]; // only the first byte is used
    uint8_t Reserved1;
    uint8_t Offset1[3]; // 8-bit two's complement
    uint8_t Reserved2;  // written with the offsets
    uint16_t RedLED;
    uint16_t GreenLED;
    uint16_t BlueLED;
    uint16_t Reserved3; // 4 during the gray measuring steps
    uint16_t Reserved4;
    uint16_t Reserved5;
};
static_assert(sizeof(tagADJUSTBLOCK) == 20);

// Light source of a side.
enum : int32_t {
    kLightAll = 0,
    kLightRed = 1,
    kLightGreen = 2,
    kLightBlue = 3,
    kLightGreenBlue = 4,
    kLightRedBlue = 5,
    kLightRedGreen = 6,
};

struct tagADJUSTINFO {
    uint32_t ulSize;
    uint8_t bDuplex;
    uint8_t spare1[3];
    int32_t lXResolution;
    int32_t ScanMode; // 1 gray, 2 colour
    int32_t FrontLightSorce;
    int32_t BackLightSorce;
    tagADJUSTBLOCK FrontAdjustInfo;
    tagADJUSTBLOCK BackAdjustInfo;
    uint8_t ScanInfo[2]; // window identifiers of the next calibration scan
    uint8_t bFinish;     // 1 when the registers are final
    uint8_t spare2;
};
static_assert(sizeof(tagADJUSTINFO) == kAdjustInfoSize);

inline constexpr int32_t kScanModeGray = 1;
inline constexpr int32_t kScanModeColor = 2;

} // namespace Kdi::Rasto::QXT72
