#include "frame/CpuFeatures.h"

// Function-local statics give a thread-safe first use; the answer is the
// processor's own, not whether asking succeeded. The explicit init makes the
// tests safe from constructors that run before the compiler runtime's own.
bool IsSSE2FeatureAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return available;
}

bool IsMMXFeatureAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("mmx") != 0;
    }();
    return available;
}
