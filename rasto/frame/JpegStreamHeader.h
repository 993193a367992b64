// Where the parts of a JPEG stream's header lie that the decoder and the
// raw-data stages rewrite or rely on: the frame's size fields, the restart
// interval and the end of the scan header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kdi::Rasto {

struct JpegStreamHeader {
    size_t end = 0;      // first byte after the first scan header
    size_t heightAt = 0; // frame height field (16-bit big-endian), 0 when no frame header came
    size_t widthAt = 0;  // frame width field, likewise
    uint32_t restartInterval = 0;
};

// False when the stream has no complete scan header, or a segment before it
// runs past the end of the stream.
bool readJpegStreamHeader(const uint8_t* stream, size_t size, JpegStreamHeader& header);

inline uint32_t readWord16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

inline void writeWord16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value & 0xFF);
}

} // namespace Kdi::Rasto
