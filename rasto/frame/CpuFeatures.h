// Processor SIMD features, asked once per process; kernels pick their SIMD
// forms from these answers.
#pragma once

bool IsSSE2FeatureAvailable();
bool IsMMXFeatureAvailable();
