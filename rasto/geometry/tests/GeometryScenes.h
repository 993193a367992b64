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

// What the detection entry answers for a refused request and for a kind it
// does not know.
inline constexpr int kInvalid = 87;
inline constexpr int kNotSupported = 120;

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
    uint32_t contentSeed = 1;
    qxsim::BeltLook look{};
    int align = 1; // width and lines rounded up to a multiple of this (JPEG blocks)
};

Scene makeScene(const SceneSetup& setup);

// A two-sided page: the front as makeScene draws it and the back as the back
// sensor sees the same sheet, offsetLines further down (the scanner's value
// at the resolution by default) and with its strong shadow at the trailing
// edge. With shadowAtBack the two looks change places.
struct DuplexScene {
    Scene front;
    Scene back;
    int offsetLines = 0;
};
DuplexScene makeDuplexScene(const SceneSetup& setup, int offsetLines, bool shadowAtBack = false);
DuplexScene makeDuplexScene(const SceneSetup& setup);
// An A6 two-sided page turned by skew with 14 mm above and below the sheet.
DuplexScene makeDuplexScene(double skew, int xdpi, int ydpi, int offsetLines, bool shadowAtBack);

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
    // The same for both sides of a two-sided page (bandLines 0: the whole
    // page in the page phase), with the scanner's sensor offset.
    int detect(DuplexScene& scene, int bandLines);
};

// Angle of an encoded slant, degrees, clockwise positive.
double slantDegrees(Kdi::tagPOINT slant);
// The angle a sheet turned by degrees shows in pixels of the resolutions.
double pixelDegrees(double degrees, int xdpi, int ydpi);
// Largest distance of the found corners from the true ones, millimetres.
// lineShift is subtracted from the true corners' lines first.
double worstCornerMm(const Scene& scene, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                     const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom, double lineShift = 0);
// How far the found outline reaches into the sheet at its deepest, mm
// (positive inside): the crop would cut that much off the page.
double cutIntoSheetMm(const Scene& scene, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                      const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom);
// The front's and the back's results of a two-sided request against the
// scene, with the front's lines shifted by the sensor offset when it is negative
// and the back's when it is positive.
double worstFrontCornerMm(const DuplexScene& scene, const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request);
double worstBackCornerMm(const DuplexScene& scene, const tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO& scan);

} // namespace geotest
