#pragma once
// A sheet lying at a known place on the belt, drawn as the sensor sees it,
// with its exact corners: the test bed of page finding. The belt is a noisy
// light gray only a little darker than the paper, and the sheet throws a soft
// shadow on it along its leading and trailing edges, as on a real scanner.

#include <cstdint>
#include <vector>

#include "SheetStack.h"

namespace qxsim {

// How the belt and the sheet's edges look (gray levels, millimetres).
struct BeltLook {
    double beltLevel = 240;     // mean level of the belt
    double beltNoise = 2.5;     // standard deviation of the belt's pixel noise
    double beltStreaks = 1.5;   // amplitude of the slow variation across the belt
    double paperAboveBelt = 10; // the paper is this much lighter than the belt
    double paperNoise = 1.5;
    // Shadows on the belt beside the leading (upper) and trailing (lower)
    // edge: this many levels below the belt over a core next to the edge,
    // then falling off with the distance over the given length (1/e); they
    // taper off beyond the edge's ends over the same length.
    double leadShadowDepth = 170;
    double leadShadowCoreMm = 0.15;
    double leadShadowMm = 0.3;
    double trailShadowDepth = 40;
    double trailShadowCoreMm = 0.05;
    double trailShadowMm = 0.2;
    uint32_t seed = 1; // of the noise
};

// A sheet and where it lies in the scan.
struct SheetOnBelt {
    double widthMm = 210;
    double lengthMm = 297;
    double skewDegrees = 0; // clockwise turn about its centre
    double centreXMm = 0;   // centre in the scan, from its left and first line
    double centreYMm = 0;
    SheetContent content = SheetContent::Text;
    uint32_t seed = 1; // of the content
};

// The scanned area.
struct BeltScan {
    int xdpi = 300;
    int ydpi = 300;
    int width = 0; // pixels
    int lines = 0;
    int components = 1; // 1 gray, 3 RGB in pixel order
};

struct ScenePoint {
    double x = 0; // pixels: pixel i covers [i, i + 1)
    double y = 0;
};

struct SheetCorners {
    ScenePoint leftTop, rightTop, leftBottom, rightBottom;
};

// The exact corners of the sheet in the scan's pixels.
SheetCorners sheetCorners(const SheetOnBelt& sheet, const BeltScan& scan);

// Places the sheet so that its turned outline keeps the given margins (mm)
// to the scan's edges, and answers the scan that holds it.
BeltScan scanAround(SheetOnBelt& sheet, double leftMm, double topMm, double rightMm, double bottomMm,
                    int xdpi, int ydpi, int components = 1);

// Rows of the scan, top to bottom, width * components bytes each.
std::vector<uint8_t> renderOnBelt(const SheetOnBelt& sheet, const BeltLook& look, const BeltScan& scan);

} // namespace qxsim
