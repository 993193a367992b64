// The older plain entries into page-size detection: DetectSlantAndSize and
// DetectSlantAndSize2 drive the older one-sided engine through a phase word
// in the caller's record, DetectSlantAndSize3 fits four straight lines to the
// border of a bright sheet on a dark background; and the line functions of
// that fit (PaperLine.h).
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"
#include "frame/RastoExport.h"

#include <cstdint>

// Phases of the records of DetectSlantAndSize and DetectSlantAndSize2.
enum SlantSizePhase : int32_t {
    kSlantSizeInit = 0,
    kSlantSizeFirstBand = 1,
    kSlantSizeMiddleBand = 2,
    kSlantSizeLastBand = 3,
    kSlantSizeRelease = 4,
    kSlantSizeResult = 5,
};

// A bad record or phase, or no engine behind the handle.
inline constexpr int32_t kSlantSizeBadRecord = static_cast<int32_t>(0x80000008u);

struct tagSLANTSIZEINFO {
    uint32_t size;                     // 108
    uint32_t handle;                   // the engine between calls, 0 before the first
    int32_t phase;                     // SlantSizePhase
    Kdi::tagPOINT point[4];            // out: upper-left, upper-right, lower-left, lower-right (see below)
    int32_t left, upper, right, lower; // out
    Kdi::tagPOINT slant;               // out
    Kdi::tagPOINT sensorPos[2];
    int32_t reserved;
    int32_t paperLength;
    int32_t topMargin;
    int32_t lengthMargin;
    int32_t leftMargin;
    int32_t rightMargin;
};
static_assert(sizeof(tagSLANTSIZEINFO) == 108);

struct tagSLANTSIZEINFO2 {
    uint32_t size; // 140
    uint32_t handle;
    int32_t phase;
    Kdi::tagPOINT point[4];
    int32_t left, upper, right, lower;
    Kdi::tagPOINT slant;
    Kdi::tagPOINT sensorPos[2];
    int32_t reserved;
    int32_t paperLength;
    int32_t lengthMargin; // these two in the other order than in tagSLANTSIZEINFO
    int32_t topMargin;
    int32_t leftMargin;
    int32_t rightMargin;
    int32_t levelDiff1;
    int32_t levelDiff2;
    int32_t cornerMargin;
    int32_t windowLines;
    int32_t traceUniformBands; // non-zero: bands whose first line is uniform are traced too
    uint32_t unused[3];
};
static_assert(sizeof(tagSLANTSIZEINFO2) == 140);

// The four points of the records from an engine result (lower-left,
// lower-right, upper-right, upper-left): lower-left, upper-left, lower-right,
// upper-right when the slant rises steeper than it runs in square pixels,
// else upper-left, upper-right, lower-left, lower-right.
void order_slant_points(const Kdi::tagPOINT corner[4], Kdi::tagPOINT slant, bool squarePixels, int32_t xdpi,
                        int32_t ydpi, Kdi::tagPOINT out[4]);

extern "C" {

// The phases in order: 0, then 1 to 3 per band, 5 result, 4 release. 0;
// 0x80000008 for a null record, a size other than 108, an unknown phase or
// a band or result phase without an engine; otherwise the engine's result.
// A negative result releases the engine.
RASTO_API int32_t DetectSlantAndSize(tagKDIIMAGEINFO* image, tagSLANTSIZEINFO* rec);
// The same on the 140-byte record, which also sets the engine's thresholds,
// corner margin and window.
RASTO_API int32_t DetectSlantAndSize2(tagKDIIMAGEINFO* image, tagSLANTSIZEINFO2* rec);
// The four corners of a bright sheet on a dark background (the points of
// the record; nothing else is written). 0x80000008 for a bad record,
// 0x80000002 when the page cannot be read as gray, else the first line
// function's error.
RASTO_API int32_t DetectSlantAndSize3(tagKDIIMAGEINFO* image, tagSLANTSIZEINFO2* rec);
}
