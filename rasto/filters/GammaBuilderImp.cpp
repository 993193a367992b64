/*
 * Computes tone curves and fills lookup tables with them. Gray and colour share one shape, a
 * straight line up to a knee and a power curve above it, with different coefficients; error
 * diffusion uses a straight line and plain binary a power curve. Each build function hands its
 * calc function to one common loop, and the contrast level picks a column of the coefficient
 * tables.
 */
#include "filters/GammaBuilderImp.h"

#include <algorithm>
#include <cmath>

namespace Kdi::Rasto::QXT72 {
namespace {

// Coefficients by contrast level; entry 0 exists in every table but no level
// maps to it.
constexpr double ttable[8] = {0, 0.714286, 0.816327, 0.918367, 1.020408, 1.22449, 1.428571, 1.632653};
constexpr double y2table[8] = {0, 36.5, 32.25, 28.25, 25.0, 19.75, 15.3, 12.0};
constexpr double x2table[8] = {0, 9.0, 14.25, 19.5, 24.5, 33.75, 44.25, 48.5};
constexpr double mtable[8] = {0, -28.0, -58.75, -89.5, -120.25, -182.0, -243.5, -305.25};
constexpr double ktable[8] = {0, 0.7, 0.8, 0.9, 1.0, 1.2, 1.4, 1.6};
constexpr double ttable_color[8] = {0, 0.914, 1.045, 1.176, 1.306, 1.567, 1.829, 2.09};
constexpr double y2table_color[8] = {0, 43.5, 39.5, 35.75, 32.0, 26.5, 22.0, 18.5};
constexpr double x2table_color[8] = {0, 9.25, 14.5, 19.75, 24.5, 34.5, 41.25, 48.0};
constexpr double mtable_color[8] = {0, -17.0, -45.5, -74.0, -102.75, -159.75, -217.0, -274.0};
constexpr double ktable_color[8] = {0, 0.7, 0.8, 0.9, 1.0, 1.2, 1.4, 1.6};
constexpr double ktable_ed[8] = {0, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15};
constexpr double mtable_ed[8] = {0, 22, 15, 8, 0, -7, -14, -21};
constexpr double ktable_bin[8] = {0, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0};
constexpr double ztable_bin[8] = {0, 0, 0, 0, 0, -10, -10, -10};

// Scale of the power curve above the knee.
constexpr double kGrayPowerScale = 422.0;
constexpr double kColorPowerScale = 391.25;
constexpr double kDisplayGamma = 2.2;

// Levels outside the tables would read past them; the nearest level is used.
int levelIndex(int32_t level) {
    return std::clamp<int32_t>(level, 0, 7);
}

// Stretches the distance from neutral so that 1..255 covers -128..128 exactly: 1 gives -128, 128
// gives 0 and 255 gives 128.
double brightnessShift(int32_t brightness) {
    return (brightness - 128) * 128.0 / 127.0;
}

// Truncates, so callers that want rounding add 0.5 first; values outside a byte stick at 0 or 255.
int32_t toByte(double y) {
    return std::clamp<int32_t>(static_cast<int32_t>(std::trunc(y)), 0, 255);
}

// One column L describes a curve: slope t[L] through the knee (x2[L], y2[L]) below, and gain scale
// * k[L] with offset m[L] above. The pointers refer to the eight-entry tables, so the index must
// come from levelIndex.
struct KneeCurve {
    const double* t;
    const double* y2;
    const double* x2;
    const double* m;
    const double* k;
    double scale;
};

int32_t calcKnee(const KneeCurve& c, double x, int32_t brightness, int32_t level) {
    const int L = levelIndex(level);
    const double s = brightnessShift(brightness);
    // Brightness slides the whole curve sideways, so the knee moves by s as well. The two parts
    // are tuned to meet: for gray at level 4 and brightness 128, input 24 takes the line and gives
    // 24, input 25 takes the power curve and gives 26.
    if (x <= c.x2[L] - s)
        return toByte(c.t[L] * (x + s - c.x2[L]) + c.y2[L]);
    const double u = std::max(0.0, (x + s) / 255.75);
    return toByte(c.scale * c.k[L] * std::pow(u, 1.0 / kDisplayGamma) + c.m[L] + 0.5);
}

constexpr KneeCurve kGrayCurve{ttable, y2table, x2table, mtable, ktable, kGrayPowerScale};
constexpr KneeCurve kColorCurve{ttable_color, y2table_color, x2table_color,
                                mtable_color, ktable_color,  kColorPowerScale};

// A null table is skipped and a length of 0 writes nothing. The cast loses nothing because each
// calc passed in ends in toByte.
template <class Calc>
void build(unsigned char* table, int32_t length, int32_t brightness, int32_t level, Calc calc) {
    if (table == nullptr)
        return;
    for (int32_t x = 0; x < length; ++x)
        table[x] = static_cast<unsigned char>(calc(double(x), brightness, level));
}

} // namespace

int32_t GammaBuilderImp::calcGrayGamma(double x, int32_t brightness, int32_t level) {
    return calcKnee(kGrayCurve, x, brightness, level);
}

int32_t GammaBuilderImp::calcColorGamma(double x, int32_t brightness, int32_t level) {
    return calcKnee(kColorCurve, x, brightness, level);
}

int32_t GammaBuilderImp::calcErrorDiffusionGamma(double x, int32_t brightness, int32_t level) {
    const int L = levelIndex(level);
    // Brightness shifts the output here, not the input. At brightness 128 and level 4, input 0
    // gives 9 and input 128 gives 155.
    return toByte(brightnessShift(brightness) + 9 + 290 * ktable_ed[L] * x / 255 + mtable_ed[L] + 0.5);
}

int32_t GammaBuilderImp::calcBinGamma(double x, int32_t, int32_t level) {
    const int L = levelIndex(level);
    // Only column 0 has a zero exponent; without this test the next line would divide by it. The
    // table is then flat.
    if (ktable_bin[L] == 0)
        return toByte(ztable_bin[L] + 0.5);
    // Brightness has no part in this curve. The gain of 280 reaches white early: at level 4, input
    // 128 gives 141 and inputs from 232 up give 255.
    return toByte(280 * std::pow(x / 255, 1.0 / ktable_bin[L]) + ztable_bin[L] + 0.5);
}

double GammaBuilderImp::calcBinGammaInv(double y, int32_t, int32_t level) {
    const int L = levelIndex(level);
    // Takes off the rounding half and the offset before undoing the gain and power. At level 4, y
    // = 255 gives about 231.8, just under the first whole input that reaches white. The floor at 0
    // matters for y = 0, where a negative base with a fractional exponent would give NaN.
    const double base = std::max(0.0, (y - 0.5 - ztable_bin[L]) / 280);
    return 255 * std::pow(base, ktable_bin[L]);
}

void GammaBuilderImp::buildGrayGamma(unsigned char* table, int32_t length, int32_t brightness,
                                     int32_t level) {
    build(table, length, brightness, level, calcGrayGamma);
}

void GammaBuilderImp::buildColorGamma(unsigned char* table, int32_t length, int32_t brightness,
                                      int32_t level) {
    build(table, length, brightness, level, calcColorGamma);
}

void GammaBuilderImp::buildErrorDiffusionGamma(unsigned char* table, int32_t length, int32_t brightness,
                                               int32_t level) {
    build(table, length, brightness, level, calcErrorDiffusionGamma);
}

void GammaBuilderImp::buildBinGamma(unsigned char* table, int32_t length, int32_t brightness, int32_t level) {
    build(table, length, brightness, level, calcBinGamma);
}

} // namespace Kdi::Rasto::QXT72
