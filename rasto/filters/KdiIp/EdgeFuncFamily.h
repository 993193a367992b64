// The numbered edge-emphasis kernels: gray series 1..A, plane kernels R/G/B
// 1..5, pixel-order colour series, smoothing colour kernels and the 5 by 3
// gray series, each a window of EdgeFunc.h with its own level table.
#pragma once

#include "filters/KdiIp/EdgeFunc.h"

// Level rules of the family, as L(i) of each kernel.
namespace edge_rules {
// Neither step applies, so the correction is 0 for each response and the samples keep their
// values.
inline constexpr EdgeLevelRule kZero{kEdgeNoStep, 0, 1, kEdgeNoStep, 0, 1};
// The values are threshold, numerator and denominator, given twice. The first step is tried first,
// so the larger threshold has to lead: response 256 gives 256/8 = 32, 200 gives 200/16 = 12, and
// 192 gives 0 because the comparison is strict.
inline constexpr EdgeLevelRule kFunc2{255, 1, 8, 192, 1, 16};
inline constexpr EdgeLevelRule kFunc3{255, 1, 8, 128, 1, 16};
inline constexpr EdgeLevelRule kFunc4{255, 1, 2, 128, 1, 4};
// The strongest of kFunc2..5: 193 is added whole, 100 gives 50 and 64 gives 0.
inline constexpr EdgeLevelRule kFunc5{192, 1, 1, 64, 1, 2};
// From here to kFuncA one step covers the responses without a threshold, and its fraction doubles
// from rule to rule: 64 gives 4, 8, 16, 32 and then 64.
inline constexpr EdgeLevelRule kFunc6{kEdgeAlways, 1, 16, kEdgeNoStep, 0, 1, 1, true};
inline constexpr EdgeLevelRule kFunc7{kEdgeAlways, 1, 8, kEdgeNoStep, 0, 1, 1, true};
inline constexpr EdgeLevelRule kFunc8{kEdgeAlways, 1, 4, kEdgeNoStep, 0, 1, 1, true};
inline constexpr EdgeLevelRule kFunc9{kEdgeAlways, 1, 2, kEdgeNoStep, 0, 1, 1, true};
inline constexpr EdgeLevelRule kFuncA{kEdgeAlways, 1, 1, kEdgeNoStep, 0, 1};
inline constexpr EdgeLevelRule kPlane1{kEdgeAlways, 1, 16, kEdgeNoStep, 0, 1};
// Integer division rounds towards zero, so responses from -7 to 7 change nothing and 8 is the
// first to give 1.
inline constexpr EdgeLevelRule kAvgTh1Div8{1, 1, 8, kEdgeNoStep, 0, 1};
// Response 200 gives 200/8 = 25, while 160 falls through to the second step and gives 160/16 = 10.
inline constexpr EdgeLevelRule kAvgTh192Div8Th1Div16{192, 1, 8, 1, 1, 16};
inline constexpr EdgeLevelRule kAvgTh1Div16{1, 1, 16, kEdgeNoStep, 0, 1};
// Small differences are left alone: 61 gives 0, and 62 is the first to pass, with 31.
inline constexpr EdgeLevelRule kMS2{61, 1, 2, kEdgeNoStep, 0, 1};
inline constexpr EdgeLevelRule kMS3{30, 1, 1, kEdgeNoStep, 0, 1};
// The trailing 12 scales the response before the comparison: 12 x 20 = 240 does not pass 247 and
// gives 0, while 12 x 21 = 252 passes and gives 252/8 = 31. It equals the numerator, so change
// both together.
inline constexpr EdgeLevelRule kMS4{247, 12, 8, kEdgeNoStep, 0, 1, 12};
inline constexpr EdgeLevelRule kMS5{15, 2, 1, kEdgeNoStep, 0, 1};
inline constexpr EdgeLevelRule kMSforGray2{123, 1, 4, kEdgeNoStep, 0, 1};
// Here and in the next two rules the scale again equals the numerator. The first responses to pass
// are 83, 50 and 42, and each gives 31.
inline constexpr EdgeLevelRule kMSforGray3{247, 3, 8, kEdgeNoStep, 0, 1, 3};
inline constexpr EdgeLevelRule kMSforGray4{247, 5, 8, kEdgeNoStep, 0, 1, 5};
inline constexpr EdgeLevelRule kMSforGray5{247, 6, 8, kEdgeNoStep, 0, 1, 6};
} // namespace edge_rules

// Adds no level rule of its own, so kernels derived from it behave as plain CEdgeFuncGray.
class CEdgeFuncNone : public CEdgeFuncGray {};

class CEdgeFunc1 : public CEdgeFuncNone {};
class CEdgeFunc2 : public CEdgeFuncOn {
public:
    CEdgeFunc2() : CEdgeFuncOn(edge_rules::kFunc2) {}
};
class CEdgeFunc3 : public CEdgeFuncOn {
public:
    CEdgeFunc3() : CEdgeFuncOn(edge_rules::kFunc3) {}
};
class CEdgeFunc4 : public CEdgeFuncOn {
public:
    CEdgeFunc4() : CEdgeFuncOn(edge_rules::kFunc4) {}
};
class CEdgeFunc5 : public CEdgeFuncOn {
public:
    CEdgeFunc5() : CEdgeFuncOn(edge_rules::kFunc5) {}
};
class CEdgeFunc6 : public CEdgeFuncOn {
public:
    CEdgeFunc6() : CEdgeFuncOn(edge_rules::kFunc6) {}
};
class CEdgeFunc7 : public CEdgeFuncOn {
public:
    CEdgeFunc7() : CEdgeFuncOn(edge_rules::kFunc7) {}
};
class CEdgeFunc8 : public CEdgeFuncOn {
public:
    CEdgeFunc8() : CEdgeFuncOn(edge_rules::kFunc8) {}
};
class CEdgeFunc9 : public CEdgeFuncOn {
public:
    CEdgeFunc9() : CEdgeFuncOn(edge_rules::kFunc9) {}
};
class CEdgeFuncA : public CEdgeFuncOn {
public:
    CEdgeFuncA() : CEdgeFuncOn(edge_rules::kFuncA) {}
};

// Plane kernels of line-order colour; G and B behave as R of the same level.
class CEdgeFuncR1 : public CEdgeFuncOn {
public:
    // Level 1 has a rule here, 1/16 of any response, while gray level 1 has none. Equal level
    // numbers do not mean equal strength across the series.
    CEdgeFuncR1() : CEdgeFuncOn(edge_rules::kPlane1) {}
};
// G and B inherit from R, so a change to the R class of a level changes the three planes together.
class CEdgeFuncG1 : public CEdgeFuncR1 {};
class CEdgeFuncB1 : public CEdgeFuncR1 {};
// These planes have no window and hold no line back. CEdgeFuncColor::Accepts relies on this when
// it drops the extra line for level 2.
class CEdgeFuncR2 : public CEdgeFuncNone {};
class CEdgeFuncG2 : public CEdgeFuncR2 {};
class CEdgeFuncB2 : public CEdgeFuncR2 {};
// Levels 3 to 5 reuse the gray rules. Editing kFunc3..5 therefore also changes gray, pixel-order
// colour and the tables of the old interface.
class CEdgeFuncR3 : public CEdgeFuncOn {
public:
    CEdgeFuncR3() : CEdgeFuncOn(edge_rules::kFunc3) {}
};
class CEdgeFuncG3 : public CEdgeFuncR3 {};
class CEdgeFuncB3 : public CEdgeFuncR3 {};
class CEdgeFuncR4 : public CEdgeFuncOn {
public:
    CEdgeFuncR4() : CEdgeFuncOn(edge_rules::kFunc4) {}
};
class CEdgeFuncG4 : public CEdgeFuncR4 {};
class CEdgeFuncB4 : public CEdgeFuncR4 {};
class CEdgeFuncR5 : public CEdgeFuncOn {
public:
    CEdgeFuncR5() : CEdgeFuncOn(edge_rules::kFunc5) {}
};
class CEdgeFuncG5 : public CEdgeFuncR5 {};
class CEdgeFuncB5 : public CEdgeFuncR5 {};

// Pixel-order colour; level 1 passes the page unchanged, one line late.
class CEdgeFuncColorRGB1 : public CEdgeFuncColorRGB {
public:
    // A zero rule keeps the window and its one-line delay, which deriving from CEdgeFuncNone would
    // not.
    CEdgeFuncColorRGB1() : CEdgeFuncColorRGB(edge_rules::kZero) {}
};
class CEdgeFuncColorRGB2 : public CEdgeFuncColorRGB {
public:
    CEdgeFuncColorRGB2() : CEdgeFuncColorRGB(edge_rules::kFunc2) {}
};
class CEdgeFuncColorRGB3 : public CEdgeFuncColorRGB {
public:
    CEdgeFuncColorRGB3() : CEdgeFuncColorRGB(edge_rules::kFunc3) {}
};
class CEdgeFuncColorRGB4 : public CEdgeFuncColorRGB {
public:
    CEdgeFuncColorRGB4() : CEdgeFuncColorRGB(edge_rules::kFunc4) {}
};
class CEdgeFuncColorRGB5 : public CEdgeFuncColorRGB {
public:
    CEdgeFuncColorRGB5() : CEdgeFuncColorRGB(edge_rules::kFunc5) {}
};

// Smoothing colour kernels.
class CEdgeFuncColorRGBAvg_Th1Div8 : public CEdgeFuncColorRGBAve {
public:
    CEdgeFuncColorRGBAvg_Th1Div8() : CEdgeFuncColorRGBAve(edge_rules::kAvgTh1Div8) {}
};
class CEdgeFuncColorRGBAvg_Th192Div8_Th1Div16 : public CEdgeFuncColorRGBAve {
public:
    CEdgeFuncColorRGBAvg_Th192Div8_Th1Div16() : CEdgeFuncColorRGBAve(edge_rules::kAvgTh192Div8Th1Div16) {}
};
class CEdgeFuncColorRGBAvg_Th1Div16 : public CEdgeFuncColorRGBAve {
public:
    CEdgeFuncColorRGBAvg_Th1Div16() : CEdgeFuncColorRGBAve(edge_rules::kAvgTh1Div16) {}
};
// The fraction weakens from level 1 to 3: 1/8, then 1/8 above 192 and 1/16 below, then 1/16.
// Levels 4 and 5 leave the smoothing base and take over the kernels of RGB1 and RGB3.
class CEdgeFuncColorV2RGB1 : public CEdgeFuncColorRGBAvg_Th1Div8 {};
class CEdgeFuncColorV2RGB2 : public CEdgeFuncColorRGBAvg_Th192Div8_Th1Div16 {};
class CEdgeFuncColorV2RGB3 : public CEdgeFuncColorRGBAvg_Th1Div16 {};
class CEdgeFuncColorV2RGB4 : public CEdgeFuncColorRGB1 {};
class CEdgeFuncColorV2RGB5 : public CEdgeFuncColorRGB3 {};

// 5 by 3 gray series.
class CEdgeFuncMS1 : public CEdgeFuncMS {
public:
    CEdgeFuncMS1() : CEdgeFuncMS(edge_rules::kZero) {}
};
class CEdgeFuncMS2 : public CEdgeFuncMS {
public:
    CEdgeFuncMS2() : CEdgeFuncMS(edge_rules::kMS2) {}
};
class CEdgeFuncMS3 : public CEdgeFuncMS {
public:
    CEdgeFuncMS3() : CEdgeFuncMS(edge_rules::kMS3) {}
};
class CEdgeFuncMS4 : public CEdgeFuncMS {
public:
    CEdgeFuncMS4() : CEdgeFuncMS(edge_rules::kMS4) {}
};
class CEdgeFuncMS5 : public CEdgeFuncMS {
public:
    CEdgeFuncMS5() : CEdgeFuncMS(edge_rules::kMS5) {}
};
class CEdgeFuncMSforGray1 : public CEdgeFuncMS {
public:
    // Same base and rule as CEdgeFuncMS1, so both give the same output.
    CEdgeFuncMSforGray1() : CEdgeFuncMS(edge_rules::kZero) {}
};
// This series is gentler than CEdgeFuncMS2..5 at the same position: the first response to pass is
// 124 here, against 62 in CEdgeFuncMS2.
class CEdgeFuncMSforGray2 : public CEdgeFuncMS {
public:
    CEdgeFuncMSforGray2() : CEdgeFuncMS(edge_rules::kMSforGray2) {}
};
class CEdgeFuncMSforGray3 : public CEdgeFuncMS {
public:
    CEdgeFuncMSforGray3() : CEdgeFuncMS(edge_rules::kMSforGray3) {}
};
class CEdgeFuncMSforGray4 : public CEdgeFuncMS {
public:
    CEdgeFuncMSforGray4() : CEdgeFuncMS(edge_rules::kMSforGray4) {}
};
class CEdgeFuncMSforGray5 : public CEdgeFuncMS {
public:
    CEdgeFuncMSforGray5() : CEdgeFuncMS(edge_rules::kMSforGray5) {}
};

// Plane kernels of a level 1..5 (red, green, blue); false for another level.
bool createEdgePlaneKernels(uint32_t level, CEdgeFuncGray* planes[3]);
