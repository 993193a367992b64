// A point of two signed 32-bit words, x then y.
#pragma once

#include <cstdint>

namespace Kdi {

struct tagPOINT {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(tagPOINT) == 8);

} // namespace Kdi
