// Brings colour pages towards sRGB with a 3 x 3 integer matrix (1024 = 1.0).
#pragma once

#include "filters/PixelPassStage.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kSRGBConversionInfoSize = 44;

struct tagSRGBCONVERSIONINFO {
    uint32_t ulSize;
    uint32_t Type; // 0 feeder matrix, 1 flatbed matrix, 2 the matrix below
    int32_t Matrix[3][3];
};
static_assert(sizeof(tagSRGBCONVERSIONINFO) == kSRGBConversionInfoSize);

// The matrices of this scanner model; the second argument is not used.
void getSRGBMatrixFeeder(int32_t (*target)[3], int32_t unused);
void getSRGBMatrixFlatbed(int32_t (*target)[3], int32_t unused);
void getSRGBMatrixFeederPhoto(int32_t (*target)[3], int32_t unused);

class CSRGBConversion : public CPixelPassStage {
public:
    const char* getName() const override { return "SRGBConversion"; }
    int setInfo(CImg& image, void* info) override;

protected:
    int pass(CImg& image) override;

private:
    tagSRGBCONVERSIONINFO m_info{};
};

} // namespace Kdi::Rasto::QXT72
