// Big-endian fields of the scanner's containers and pages.
#pragma once

#include <cstdint>

inline void PutBE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutBE24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    // PutBE16 drops the bits above 16, so v goes on unmasked: 0x123456 is stored as 12, then 34
    // 56.
    PutBE16(p + 1, v);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    PutBE24(p + 1, v);
}

inline uint16_t GetBE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t GetBE24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 16 | GetBE16(p + 1);
}

inline uint32_t GetBE32(const uint8_t* p) {
    // Widened before the shift: a first byte of 0x80 or more, promoted to int, would reach the
    // sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | GetBE24(p + 1);
}
