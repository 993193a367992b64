// Processor SIMD features, asked once per process, and the one place every
// kernel asks whether to take a vector form.
#pragma once

// The processor's own answers (the kernel services' calls).
bool IsSSE2FeatureAvailable();
bool IsMMXFeatureAvailable();

namespace Kdi::Rasto {

enum class CpuFeature { Sse2, Ssse3, Popcnt, Avx2 };

// Whether a kernel takes its form for feature: the processor has it and
// vector code is on.
bool UseCpuFeature(CpuFeature feature);

// Vector code on (the default) or off for every kernel at once: off, each
// kernel runs its scalar form, which the tests compare with the vector one.
void SetVectorCode(bool on);

// Vector code off for the scope's lifetime.
class ScalarKernels {
public:
    ScalarKernels() { SetVectorCode(false); }
    ~ScalarKernels() { SetVectorCode(true); }
    ScalarKernels(const ScalarKernels&) = delete;
    ScalarKernels& operator=(const ScalarKernels&) = delete;
};

} // namespace Kdi::Rasto
