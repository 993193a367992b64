#include "analysis/KdiIp/AnalysisPage.h"

#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/CpuFeatures.h"
#include "frame/LastError.h"

#include <cstring>

namespace Kdi::Rasto::Analysis {
namespace {

// Bits of a 64-bit word in parallel, for processors without a bit count.
int64_t countWords(const uint8_t* bytes, int64_t n) {
    int64_t total = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        x = x - ((x >> 1) & 0x5555555555555555u);
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        total += int64_t((x * 0x0101010101010101u) >> 56);
    }
    for (; i < n; ++i)
        total += std::popcount(unsigned(bytes[i]));
    return total;
}

__attribute__((target("popcnt"))) int64_t countWordsPopcnt(const uint8_t* bytes, int64_t n) {
    int64_t total = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        total += __builtin_popcountll(x);
    }
    for (; i < n; ++i)
        total += __builtin_popcount(bytes[i]);
    return total;
}

} // namespace

int64_t countSetBits(const uint8_t* bytes, int64_t n) {
    return UseCpuFeature(CpuFeature::Popcnt) ? countWordsPopcnt(bytes, n) : countWords(bytes, n);
}

bool binarisePage(BitImage& out, const tagKDIIMAGEINFO& page, int32_t kind, int32_t slice1, int32_t slice2,
                  bool* failed) {
    if (!out.create(page.lWidth, page.lHeight, page.lXResolution, page.lYResolution))
        return false;
    tagKDIIMAGEINFO whole = page;
    whole.lXpos = whole.lYpos = 0;
    tagBINFUNCINFO request{kBinFuncInfoSize, kind, slice1, slice2, 0, nullptr};
    const int result = BinalizeRectEx(out.info(), &whole, &request);
    ReleaseBinalizeHandle(&request);
    if (failed != nullptr)
        *failed = result != 0 || IpGetLastError() != 0;
    return true;
}

} // namespace Kdi::Rasto::Analysis
