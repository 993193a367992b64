// The level rule of an edge kernel as shifts, when it has that form
// (power-of-two denominators, small numerators, plain thresholds): the vector
// path computes the table's values instead of looking them up, with identical
// results. Kept apart so that the AVX2 unit includes nothing else.
#pragma once

#include <cstdint>

struct EdgeSimdSteps {
    int16_t threshold1;
    int16_t numerator1;
    int16_t shift1;
    int16_t threshold2;
    int16_t numerator2;
    int16_t shift2;
};
