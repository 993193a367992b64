// How the one-radiate detector turns an engine result into the request's
// results: trimming the corners inwards by per-edge widths (in pixels, or in
// physical lengths for non-square pixels), the test whether to trim, and the
// naming of the corners by their role.
//
// Engine corners come in the order lower-left, lower-right, upper-right,
// upper-left; the engine rectangle is left, lower, right, upper; (sx, sy) is
// the engine's encoded slant.
#pragma once

#include "frame/KdiRect.h"
#include "geometry/KdiIp/DetectSlantAndSizeExInfo.h"
#include "geometry/KdiIp/Img2_slant.h"

#include <cstdint>

// Widths by which the corners are pulled in, pixels.
struct tagTRIMWIDTHS {
    int32_t top;
    int32_t left;
    int32_t right;
    int32_t bottom;
};

// Moves the corners inwards along the slant; half the widths for a zero
// slant. Corners that would cross keep their old places.
void TrimFourPointPixels(Kdi::tagPOINT c[4], const tagTRIMWIDTHS& w, Kdi::tagPOINT slant);
// The same measured in micrometres, so that non-square pixels are pulled in
// by the same length both ways; nothing moves when a resolution is 0.
void TrimFourPointPhysical(Kdi::tagPOINT c[4], const tagTRIMWIDTHS& w, Kdi::tagPOINT slant, int32_t xdpi,
                           int32_t ydpi);

// Trim unless the slant is (0, 0) and every rectangle corner is one of the
// engine's corners.
bool NeedsCornerTrim(const Kdi::tagPOINT c[4], const tagEDGERECT& rect, Kdi::tagPOINT slant);

// The rectangle's corners in engine order for the slant.
void RectangleCorners(const tagEDGERECT& rect, Kdi::tagPOINT slant, Kdi::tagPOINT c[4]);

// Where the detector writes one side's results.
struct tagSIDERESULTS {
    Kdi::tagPOINT* rectXY;
    tagSLANTSIZE* rectSize;
    Kdi::tagPOINT* leftTop;
    Kdi::tagPOINT* rightTop;
    Kdi::tagPOINT* leftBottom;
    Kdi::tagPOINT* rightBottom;
    Kdi::tagPOINT* slantVector;
};

// Names the engine corners by their role: corner 0 is the top-left one when
// the slant rises (sy above sx, compared in physical lengths), else corner 3.
// With a zero resolution the slant is compared as it stands.
void AssignCornerRoles(const Kdi::tagPOINT c[4], Kdi::tagPOINT slant, int32_t xdpi, int32_t ydpi,
                       const tagSIDERESULTS& out);

// An engine's answer for one side.
struct tagENGINERESULT {
    Kdi::tagPOINT corner[4];
    Kdi::tagPOINT slant;
    tagEDGERECT rect;
};

// Fills the wanted results (dwFlags) of one side: the trimmed rectangle (in
// pixels, or physically with physicalRect), the corners (trimmed when
// NeedsCornerTrim asks for it) and the slant.
void WriteSideResults(const tagENGINERESULT& engine, const tagTRIMWIDTHS& trim, uint32_t flags, int32_t xdpi,
                      int32_t ydpi, bool physicalRect, const tagSIDERESULTS& out);
