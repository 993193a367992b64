// Tone curves of this scanner model: brightness and a contrast level 1..7 turn
// into a 256-entry table for gray, colour, error-diffusion or plain binary output.
#pragma once

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

class GammaBuilderImp {
public:
    // Each calc takes the input value x, the brightness B (128 neutral) and the
    // level L and answers 0..255; each build fills table[0..length) with calc(0), calc(1), ...
    static int32_t calcGrayGamma(double x, int32_t brightness, int32_t level);
    static int32_t calcColorGamma(double x, int32_t brightness, int32_t level);
    static int32_t calcErrorDiffusionGamma(double x, int32_t brightness, int32_t level);
    static int32_t calcBinGamma(double x, int32_t brightness, int32_t level);
    // Inverse of calcBinGamma: the input that gives output y.
    static double calcBinGammaInv(double y, int32_t brightness, int32_t level);

    static void buildGrayGamma(unsigned char* table, int32_t length, int32_t brightness, int32_t level);
    static void buildColorGamma(unsigned char* table, int32_t length, int32_t brightness, int32_t level);
    static void buildErrorDiffusionGamma(unsigned char* table, int32_t length, int32_t brightness,
                                         int32_t level);
    static void buildBinGamma(unsigned char* table, int32_t length, int32_t brightness, int32_t level);
};

} // namespace Kdi::Rasto::QXT72
