#include "filters/GRC.h"

#include "filters/GammaBuilderImp.h"
#include "filters/StagePixels.h"
#include "frame/CpuFeatures.h"
#include "frame/Img.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto {

using QXT72::GammaBuilderImp;

namespace {

// 32 samples a step: every 16-entry row of the table is looked up by the low
// nibble, then bits 4 to 7 pick among the rows, halving them each time.
// Answers the samples done; the rest are the scalar loop's.
__attribute__((target("avx2"))) size_t lookUpAvx2(unsigned char* p, size_t n, const unsigned char* table) {
    __m256i rows[16];
    for (int k = 0; k < 16; ++k)
        rows[k] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        const __m256i low = _mm256_and_si256(v, lowNibble);
        __m256i found[16];
        for (int k = 0; k < 16; ++k)
            found[k] = _mm256_shuffle_epi8(rows[k], low);
        // The blend takes each byte's top bit: bit 4, 5, 6, then 7 moved there
        // (a 16-bit shift carries nothing into a byte's top bit).
        int count = 16;
        for (int shift = 3; shift >= 0; --shift) {
            const __m256i pick = _mm256_slli_epi16(v, shift);
            count /= 2;
            for (int k = 0; k < count; ++k)
                found[k] = _mm256_blendv_epi8(found[2 * k], found[2 * k + 1], pick);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), found[0]);
    }
    return x;
}

void lookUp(unsigned char* p, size_t n, const unsigned char* table) {
    size_t x = UseCpuFeature(CpuFeature::Avx2) ? lookUpAvx2(p, n, table) : 0;
    for (; x < n; ++x)
        p[x] = table[p[x]];
}

} // namespace

CGRC::CGRC() : m_info{} {
    m_info.ulSize = kGRCInfoSize;
}

void CGRC::setMode(ColorMode mode, bool photo, bool errorDiffusion) {
    m_mode = mode;
    m_bPhoto = (mode == kColorModeGray || mode == kColorModeColor) && photo;
    m_bErrorDiffusion = mode == kColorModeBinary && errorDiffusion;
}

int32_t CGRC::contrastLevel(uint8_t contrast) {
    return std::min(7, std::max(1, contrast * 7 / 255 + 1));
}

void CGRC::setGRCTable(tagGRCINFO& info) const {
    if (info.ucBrightness == 0 || info.ucContrast == 0)
        return;
    const int32_t level = contrastLevel(info.ucContrast);
    const int32_t brightness = info.ucBrightness;
    // Photo output uses the same builders as text output on this model.
    switch (m_mode) {
    case kColorModeColor:
        GammaBuilderImp::buildColorGamma(info.ucRedTable, 256, brightness, level);
        std::memcpy(info.ucGreenTable, info.ucRedTable, 256);
        std::memcpy(info.ucBlueTable, info.ucRedTable, 256);
        break;
    case kColorModeGray:
        GammaBuilderImp::buildGrayGamma(info.ucGrayTable, 256, brightness, level);
        break;
    case kColorModeBinary:
        if (m_bErrorDiffusion)
            GammaBuilderImp::buildErrorDiffusionGamma(info.ucGrayTable, 256, brightness, level);
        else
            GammaBuilderImp::buildBinGamma(info.ucGrayTable, 256, brightness, level);
        break;
    }
}

int CGRC::setInfo(CImg&, void* info) {
    auto* record = static_cast<tagGRCINFO*>(info);
    if (record == nullptr || record->ulSize != kGRCInfoSize)
        return kIPBadParameter;
    setGRCTable(*record);
    m_info = *record;
    return kIPDone;
}

int CGRC::GRC(CImg& image) const {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.lBps != 8)
        return kIPBadParameter;
    if ((info.lSpp != 1 && info.lSpp != 3) || (info.lSpp == 3 && info.ulRGBOrder != 0))
        return kIPNotSupported;
    if (hasNoPixels(info))
        return kIPDone;
    if (info.lXpos < 0 || !rowsFit(info, (int64_t(info.lXpos) + info.lWidth) * info.lSpp))
        return kIPBadParameter;

    // Colour tables built from brightness and contrast are one table three
    // times: then every sample of a line goes through the same one.
    const unsigned char* single = info.lSpp == 1 ? m_info.ucGrayTable : nullptr;
    if (info.lSpp == 3 && std::memcmp(m_info.ucRedTable, m_info.ucGreenTable, 256) == 0 &&
        std::memcmp(m_info.ucRedTable, m_info.ucBlueTable, 256) == 0)
        single = m_info.ucRedTable;
    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* p = info.pImg + int64_t(y) * info.lSync + int64_t(info.lXpos) * info.lSpp;
        if (single != nullptr) {
            lookUp(p, size_t(info.lWidth) * size_t(info.lSpp), single);
            continue;
        }
        for (int32_t x = 0; x < info.lWidth; ++x, p += 3) {
            p[0] = m_info.ucRedTable[p[0]];
            p[1] = m_info.ucGreenTable[p[1]];
            p[2] = m_info.ucBlueTable[p[2]];
        }
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
