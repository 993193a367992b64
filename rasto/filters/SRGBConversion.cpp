#include "filters/SRGBConversion.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto::QXT72 {
namespace {

constexpr int32_t SRGBMatrixFeeder[3][3] = {{1062, 99, -138}, {99, 1244, -320}, {208, -469, 1284}};
constexpr int32_t SRGBMatrixFlatbed[3][3] = {{1062, 99, -138}, {99, 1244, -320}, {208, -469, 1284}};

constexpr int kFractionBits = 10;
constexpr int32_t kRounding = 1 << (kFractionBits - 1);

void copyMatrix(int32_t (*target)[3], const int32_t (&source)[3][3]) {
    if (target != nullptr)
        std::memcpy(target, source, sizeof source);
}

} // namespace

void getSRGBMatrixFeeder(int32_t (*target)[3], int32_t) {
    copyMatrix(target, SRGBMatrixFeeder);
}

void getSRGBMatrixFlatbed(int32_t (*target)[3], int32_t) {
    copyMatrix(target, SRGBMatrixFlatbed);
}

void getSRGBMatrixFeederPhoto(int32_t (*target)[3], int32_t unused) {
    getSRGBMatrixFeeder(target, unused);
}

int CSRGBConversion::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagSRGBCONVERSIONINFO*>(info);
    if (record == nullptr || record->ulSize != kSRGBConversionInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CSRGBConversion::pass(CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (hasNoPixels(info) || info.lBps != 8 || info.lSpp != 3 || info.ulRGBOrder != 0)
        return kIPDone;
    int32_t m[3][3];
    switch (m_info.Type) {
    case 0:
        getSRGBMatrixFeeder(m, 0);
        break;
    case 1:
        getSRGBMatrixFlatbed(m, 0);
        break;
    case 2:
        std::memcpy(m, m_info.Matrix, sizeof m);
        break;
    default:
        return kIPBadParameter;
    }
    if (!rowsFit(info, int64_t(info.lWidth) * 3))
        return kIPBadParameter;
    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* p = info.pImg + int64_t(y) * info.lSync;
        for (int32_t x = 0; x < info.lWidth; ++x, p += 3) {
            const int64_t a = p[0], b = p[1], c = p[2];
            for (int i = 0; i < 3; ++i) {
                const int64_t v = (m[i][0] * a + m[i][1] * b + m[i][2] * c + kRounding) >> kFractionBits;
                p[i] = static_cast<unsigned char>(std::clamp<int64_t>(v, 0, 255));
            }
        }
    }
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
