// Sheets on the belt for the page-finding tests: the rendered page with its
// true corners, a kind-13 request with its records, and the measures the
// tests compare with.
#pragma once

#include "BeltScene.h"
#include "frame/KdiImageInfo.h"
#include "geometry/KdiIp/DetectSlantAndSizeExInfo.h"

#include <cstdint>
#include <vector>

namespace geotest {

struct Scene {
    qxsim::SheetOnBelt sheet;
    qxsim::BeltScan scan;
    qxsim::SheetCorners truth;
    std::vector<uint8_t> pixels;

    int32_t sync() const { return scan.width * scan.components; }
    // Lines [first, first + count) of the page, 8-bit gray or 24-bit colour.
    tagKDIIMAGEINFO band(int first, int count);
    tagKDIIMAGEINFO page() { return band(0, scan.lines); }
    // The page's description without pixels.
    tagKDIIMAGEINFO shape() const;
    double mm(double pixels) const { return pixels * 25.4 / scan.xdpi; }
};

struct SceneSetup {
    double widthMm = 105; // A6
    double lengthMm = 148;
    double skewDegrees = 0;
    int xdpi = 200;
    int ydpi = 200;
    int components = 1;
    double leftMm = 8, topMm = 10, rightMm = 8, bottomMm = 12;
    qxsim::SheetContent content = qxsim::SheetContent::Text;
    qxsim::BeltLook look{};
};

Scene makeScene(const SceneSetup& setup);

// A kind-13 request of one side with its scanner, scan and setting records
// as the four-point stages fill them (no trimming).
struct Kind13 {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO scanner{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO scan{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO setting{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX request{};

    explicit Kind13(int32_t shadowID = 1);
    Kind13(const Kind13&) = delete;
    Kind13& operator=(const Kind13&) = delete;

    int call(int32_t phase, tagKDIIMAGEINFO* image);
    // Init, the page in bands of bandLines, result and release; the first
    // failing phase's code.
    int detect(Scene& scene, int bandLines);
};

// Angle of an encoded slant, degrees, clockwise positive.
double slantDegrees(Kdi::tagPOINT slant);
// Largest distance of the found corners from the true ones, millimetres.
double worstCornerMm(const Scene& scene, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                     const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom);

} // namespace geotest
