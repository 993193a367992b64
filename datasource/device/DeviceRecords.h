// The records of the scanner's command set and their byte layouts on the wire
// (big-endian, fields placed one by one).
#pragma once

#include <cstddef>
#include <cstdint>

// One scan window: the area, resolution and tone of one side.
struct SScanWindow {
    uint8_t identifier = 0; // 0 front, 1 back
    uint8_t spare0 = 0;
    uint16_t xResolution = 0; // dpi
    uint16_t yResolution = 0;
    uint16_t spare1 = 0;
    int32_t left = 0; // 1/1200 inch
    int32_t top = 0;  // may be negative
    int32_t width = 0;
    int32_t length = 0;
    uint8_t brightness = 0;
    uint8_t contrast = 0;
    uint8_t composition = 0; // 2 gray, 5 colour
    uint8_t bitsPerPixel = 0;
    uint8_t further1 = 0;
    uint8_t further2 = 0;
};
static_assert(sizeof(SScanWindow) == 32);

constexpr uint8_t kCompositionGray = 2;
constexpr uint8_t kCompositionColor = 5;

// One SET SCAN PARAMETER request.  What each kind takes from `flags` and `values`:
//   0: flags[0] double feed by length, [1] by ultrasonic sensor, [2] separation retry,
//      [3] skew detection
//   1: values[0], values[1] start and end of the zone without double-feed checks
//   2: flags[0] thin paper, [1] continuous batch feeding, [2] non-separation feeding;
//      values[0] 1 for the scan mode with a prescan setting, else 0
//   3: flags[0] extended read area
//   4, 5: nothing
//   6: flags[0] dropout colour, [1] colour emphasis, [2] and [3] two further bytes
struct SScanParameter {
    uint32_t kind = 0;
    uint8_t flags[4] = {};
    uint16_t values[2] = {};
};
static_assert(sizeof(SScanParameter) == 12);

// Per-side calibration registers.
struct SAdjustInfo {
    uint8_t gain[3] = {};
    uint8_t spare0 = 0;
    uint8_t offset[3] = {};
    uint8_t spare1 = 0;
    uint16_t led[3] = {}; // red, green, blue LED currents
    uint16_t spare2[3] = {};
};
static_assert(sizeof(SAdjustInfo) == 20);

// The scanner's capability page 0xF0.  Fields without a name of use carry the page's
// bytes for completeness.
struct SDeviceCapabilty {
    uint16_t baseXResolution;
    uint16_t baseYResolution;
    uint16_t byte9High;
    uint16_t byte9Low;
    uint16_t words10[5];
    uint32_t maxWidth;  // base-resolution pixels
    uint32_t maxLength; // base-resolution lines
    uint8_t byte28;
    uint8_t byte38;
    uint32_t optionFlags;
    uint32_t word34;
    uint32_t word40;
    uint32_t word44;
};
static_assert(sizeof(SDeviceCapabilty) == 48);

constexpr uint32_t kOptionUltrasonicSensor = 1u << 6;

// A DEFINE SCAN MODE request (unused by the data source).
//   mode 0: page 0x30 from flags[0..2]; mode 1: page 0x32 from value, flags[0..2] and
//   word; mode 2: page 0x36 from bytes.
struct SScanModeParam {
    uint32_t mode = 0;
    uint8_t flags[3] = {};
    uint8_t value = 0;
    uint16_t word = 0;
    uint8_t bytes[4] = {};
};

constexpr size_t kScanWindowDataSize = 52;
constexpr size_t kScanParameterDataSize = 16;
constexpr size_t kAdjustDataSize = 40;
constexpr size_t kDeviceCapabilityPageSize = 48;
constexpr size_t kScanModeDataSize = 20;

void PackScanWindow(const SScanWindow& window, uint8_t (&data)[kScanWindowDataSize]);
void UnpackScanWindow(const uint8_t (&data)[kScanWindowDataSize], SScanWindow& window);
void PackScanParameter(const SScanParameter& parameter, uint8_t (&data)[kScanParameterDataSize]);
void PackAdjustData(const SAdjustInfo& front, const SAdjustInfo& back, uint8_t (&data)[kAdjustDataSize]);
void UnpackDeviceCapability(const uint8_t (&page)[kDeviceCapabilityPageSize], SDeviceCapabilty& capability);
void PackScanMode(const SScanModeParam& mode, uint8_t (&data)[kScanModeDataSize]);
