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
    // The part of the leading edge the lead shadow falls along, as shares of
    // the sheet's width from its left end: a sheet that lifts or curls
    // throws it only along part of the edge.
    double leadShadowFrom = 0;
    double leadShadowTo = 1;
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

// The sheet drawn over an earlier rendering of the same scan instead of the
// belt: its shadows darken what that shows. Empty when under does not fit.
std::vector<uint8_t> renderOver(const SheetOnBelt& sheet, const BeltLook& look, const BeltScan& scan,
                                const std::vector<uint8_t>* under);

// Two-sided scans. The back sensor sees the sheet from behind: its image is
// the front's mirrored across the vertical axis (column x becomes
// width - 1 - x), and it meets the sheet at a different time, so the sheet
// lies offsetLines further down in the back image (the scanner's sensors are
// 8.5 mm apart: -100 lines at 300 dpi). Its lamp throws the strong shadow
// along the sheet's trailing edge instead of the leading one.

// The same sheet as the back sensor sees it in a scan of the same size.
SheetOnBelt backOf(const SheetOnBelt& front, const BeltScan& scan, int offsetLines, SheetContent content);
// The front's look with the leading and trailing shadows exchanged.
BeltLook backLook(const BeltLook& front);
// Line offset of the back sensor at a vertical resolution: -8.5 mm.
int sensorOffsetLines(int ydpi);

// A black background behind the sheet (a scanner with a black belt): no
// shadow shows, the paper stands out by its brightness alone.
BeltLook blackBackgroundLook();

// A document fed in a carrier sheet: a clear folder, barely lighter than the
// belt but throwing the shadows of a sheet, whose leading edge carries a
// black belt; the document inside shows through it with fainter shadows.
struct CarrierSheet {
    SheetOnBelt folder;   // content is not drawn: the folder is clear
    SheetOnBelt document; // placed in the scan like any sheet
    double beltMm = 12;   // length of the black belt from the folder's leading edge
    double beltLevel = 48;
    double clearAboveBelt = 4;   // the folder's level over the belt
    double documentShadow = 0.9; // share of a sheet's shadow depth inside the folder
};

// The folder around a document: the folder of the given size (mm) turned with
// the document and placed so that the document lies at the given distances
// from the folder's left and leading edges.
CarrierSheet carrierAround(const SheetOnBelt& document, double folderWidthMm, double folderLengthMm,
                           double documentLeftMm, double documentTopMm);
std::vector<uint8_t> renderCarrierOnBelt(const CarrierSheet& carrier, const BeltLook& look,
                                         const BeltScan& scan);
// The carrier sheet as the back sensor sees it.
CarrierSheet backOf(const CarrierSheet& front, const BeltScan& scan, int offsetLines);

} // namespace qxsim
