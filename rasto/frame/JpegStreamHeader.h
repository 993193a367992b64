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

} // namespace Kdi::Rasto
