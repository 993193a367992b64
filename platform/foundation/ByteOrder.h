// Multi-byte fields in a stated byte order, for records that leave the
// process: files, shared segments, USB payloads, JPEG headers. Header-only,
// so layers that do not link the foundation library use it too.
#pragma once

#include <cstdint>

namespace qx::bytes {

inline uint16_t getBe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t getBe24(const uint8_t* p) {
    return uint32_t{p[0]} << 16 | getBe16(p + 1);
}

inline uint32_t getBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | getBe24(p + 1);
}

// The put functions store the low bits of v that fit the field.
inline void putBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void putBe24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    putBe16(p + 1, v);
}

inline void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    putBe24(p + 1, v);
}

inline uint16_t getLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t getLe32(const uint8_t* p) {
    return getLe16(p) | uint32_t{getLe16(p + 2)} << 16;
}

inline void putLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void putLe32(uint8_t* p, uint32_t v) {
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

} // namespace qx::bytes
