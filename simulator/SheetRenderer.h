#pragma once
// Draws what one sensor line sees of a sheet on the belt: the generated page
// content, turned and shifted as the sheet lies, on the light belt with a thin
// shadow along the paper edges.

#include <cstdint>
#include <vector>

#include "SheetStack.h"

namespace qxsim {

struct RenderArea {
    int width = 0; // pixels
    int lines = 0;
    int components = 1; // 1 gray, 3 RGB in pixel order
    int xResolution = 300;
    int yResolution = 300;
    int32_t left = 0;       // belt position of the first pixel, 1/1200 inch
    int32_t top = 0;        // relative to the nominal leading edge
    int32_t beltWidth = 0;  // the feeder is centred on this width
    int32_t delay = 0;      // this sensor sees the sheet later by this much
    uint8_t brightness = 0; // hardware tone; 0 leaves the samples alone
    uint8_t contrast = 0;
};

// Pixel rows of one side (the back side is seen mirrored from below).
std::vector<uint8_t> renderSide(const Sheet& sheet, bool back, const RenderArea& area);

// One side of the sheet alone, as a finished page: the paper area only, at
// the given resolutions, as a scanner's sensor and optics see the paper
// (see renderPage in SheetRenderer.cpp), with a little sensor noise. Rows of `components` (1 gray, 3 RGB)
// bytes per pixel; empty for a resolution or component count it cannot make.
std::vector<uint8_t> renderPage(const Sheet& sheet, bool back, int components, int xResolution,
                                int yResolution, int& width, int& lines);

// Range along the feed that the (turned) sheet covers, 1/1200 inch from the
// nominal leading edge.
struct SheetExtent {
    double top = 0;
    double bottom = 0;
};
SheetExtent sheetExtent(const Sheet& sheet);

} // namespace qxsim
