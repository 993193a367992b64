#include "frame/CpuFeatures.h"

#include <atomic>

namespace {

// The explicit init makes the answers safe from constructors that run before
// the compiler runtime's own.
bool Supports(Kdi::Rasto::CpuFeature feature) {
    using Kdi::Rasto::CpuFeature;
    __builtin_cpu_init();
    switch (feature) {
    case CpuFeature::Sse2:
        return __builtin_cpu_supports("sse2") != 0;
    case CpuFeature::Ssse3:
        return __builtin_cpu_supports("ssse3") != 0;
    case CpuFeature::Popcnt:
        return __builtin_cpu_supports("popcnt") != 0;
    case CpuFeature::Avx2:
        return __builtin_cpu_supports("avx2") != 0;
    }
    return false;
}

std::atomic<bool> g_vectorCode{true};

} // namespace

// Function-local statics give a thread-safe first use; the answer is the
// processor's own, not whether asking succeeded.
bool IsSSE2FeatureAvailable() {
    static const bool available = Supports(Kdi::Rasto::CpuFeature::Sse2);
    return available;
}

bool IsMMXFeatureAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("mmx") != 0;
    }();
    return available;
}

namespace Kdi::Rasto {

bool UseCpuFeature(CpuFeature feature) {
    static const bool sse2 = Supports(CpuFeature::Sse2);
    static const bool ssse3 = Supports(CpuFeature::Ssse3);
    static const bool popcnt = Supports(CpuFeature::Popcnt);
    static const bool avx2 = Supports(CpuFeature::Avx2);
    if (!g_vectorCode.load(std::memory_order_relaxed))
        return false;
    switch (feature) {
    case CpuFeature::Sse2:
        return sse2;
    case CpuFeature::Ssse3:
        return ssse3;
    case CpuFeature::Popcnt:
        return popcnt;
    case CpuFeature::Avx2:
        return avx2;
    }
    return false;
}

void SetVectorCode(bool on) {
    g_vectorCode.store(on, std::memory_order_relaxed);
}

} // namespace Kdi::Rasto
