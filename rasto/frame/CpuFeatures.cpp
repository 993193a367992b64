#include "frame/CpuFeatures.h"

// Function-local statics give a thread-safe first use; the answer is the
// processor's own, not whether asking succeeded.
bool IsSSE2FeatureAvailable() {
    static const bool available = __builtin_cpu_supports("sse2");
    return available;
}

bool IsMMXFeatureAvailable() {
    static const bool available = __builtin_cpu_supports("mmx");
    return available;
}
