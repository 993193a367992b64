// One row of a capability descriptor table and the initial data it points to.
#pragma once

#include <cstdint>

namespace qxds {

struct SMakeCapDesc {
    uint16_t id;
    uint16_t container; // TWON_ARRAY, TWON_ENUMERATION, TWON_ONEVALUE or TWON_RANGE
    uint16_t itemType;
    const void* initial; // by container: the item, SCapEnumInit, SCapArrayInit or SCapRangeInit
    uint8_t readOnly;
};

struct SCapEnumInit {
    int32_t count;
    const void* items;
    int32_t defaultIndex;
    int32_t currentIndex;
};

struct SCapArrayInit {
    int32_t count;
    const void* items;
};

// Five consecutive items: current, default, maximum, minimum, step.
struct SCapRangeInit {
    const void* values;
};

} // namespace qxds
