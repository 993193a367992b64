// Paints over the shadow that a sheet's leading or trailing edge casts
// between the scanner's background and the document.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kRemoveShadowInfoSize = 32;

// Results of RemoveShadow.
inline constexpr int32_t kShadowDone = 0;
inline constexpr int32_t kShadowNoMemory = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t kShadowInvalid = static_cast<int32_t>(0x80000003u);
// Inside only: no usable shadow; reported as kShadowDone.
inline constexpr int32_t kShadowNone = static_cast<int32_t>(0x80000008u);

struct tagREMOVE_SHADOW_INFO {
    uint32_t ulSize;
    uint32_t ulReserved;
    int32_t lShadowWidth;  // micrometres, 850 when 0 or less
    int32_t lDocumentGap;  // micrometres, 500 when 0 or less
    int32_t lThreshold;    // brightness step per sample, 15 when 0 or less
    uint32_t bFront;       // non-zero: shadow at the top edge
    int32_t lDocumentLine; // row of the expected document edge
    int32_t lSearchRange;  // micrometres, 2000 when 0 or less (read from size 32)
};
static_assert(sizeof(tagREMOVE_SHADOW_INFO) == kRemoveShadowInfoSize);

int32_t RemoveShadow(tagKDIIMAGEINFO* image, tagREMOVE_SHADOW_INFO* request);

namespace RemoveShadowSpace {

// Entry values of the three lines besides row numbers.
inline constexpr int32_t kUndecided = -1;
inline constexpr int32_t kBrightensFirst = -2;
inline constexpr int32_t kTooLong = -3;

struct REMOVE_SHADOW_PROCESS_INFO {
    uint32_t ulSize = 48;
    bool bFront = true;
    std::vector<int32_t> plDocumentLine; // D
    std::vector<int32_t> plShadowEnd;    // E
    std::vector<int32_t> plShadowStart;  // S
    int32_t lShadowWidth = 0;            // W, rows
    int32_t lDocumentGap = 0;            // G, rows
    int32_t lMargin = 0;                 // M, rows
    int32_t lThreshold = 0;              // T
    tagKDIIMAGEINFO* image = nullptr;
    int32_t lDocumentLine = 0; // L
    int32_t lSearchRange = 0;  // R, rows
};

// True when the expected edge lies at least half a millimetre inside the image.
bool CanRemoveShadow(const tagKDIIMAGEINFO* image, const tagREMOVE_SHADOW_INFO* request);

// Completes the ends of the document line from the shadow-end line and
// extends all three lines sideways; kShadowNone when a line is missing.
int32_t ExtendDocumentLine(REMOVE_SHADOW_PROCESS_INFO& info);

// Median of the 2k + 1 entries around each entry of a copy of the line.
void MedeianFilterCore(std::vector<int32_t>& line, int32_t k);
// Cuts the line from x0 outward where it jumps; right and/or left of x0.
void DecideLine(std::vector<int32_t>& line, int32_t x0, int32_t step, bool right, bool left);
// Follows the line from x0 outward, bridging gaps and limiting steps and
// the distance to the reference; right and/or left of x0.
void CorrectLine(std::vector<int32_t>& line, const std::vector<int32_t>& reference, int32_t x0, int32_t step,
                 int32_t distance, bool right, bool left);

} // namespace RemoveShadowSpace
