// Result codes of the page-edge engines (0 success).
#pragma once

#include <cstdint>

inline constexpr int32_t kImg2NoMemory = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t kImg2BadArgument = static_cast<int32_t>(0x80000003u);
