// The scanner's sense data folded into one value, and its device error code.
#pragma once

#include <cstdint>

// Sense key in bits 16 to 19, additional sense code in 8 to 15, its qualifier in 0 to 7.
constexpr uint32_t MakeSenseValue(uint8_t key, uint8_t asc, uint8_t ascq) {
    return static_cast<uint32_t>(key & 0x0F) << 16 | static_cast<uint32_t>(asc) << 8 | ascq;
}

// Sense key 0 (no sense) gives 0, which turns a failed command into a success.
uint32_t DecodeSense(uint32_t senseValue);
