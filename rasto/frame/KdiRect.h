// Four signed 32-bit words; read as x, y, width, height by the kernel image
// operations and as left, top, right, bottom by the platen painting. Beside
// it the point of two signed 32-bit words, x then y.
#pragma once

#include <cstdint>

namespace Kdi {

struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(tagRECT) == 16);

struct tagPOINT {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(tagPOINT) == 8);

} // namespace Kdi
