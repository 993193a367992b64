// Splitting of a two-sided scanner stream into its front and back streams.
// The scanner codes both sides with identical tables and one MCU row per
// restart interval and sends the intervals alternately, front first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kdi::Rasto::QXT72 {

struct JpegOutput {
    uint8_t* data; // at least as large as the two-sided stream
    size_t capacity;
    size_t size = 0; // bytes written
};

// kIPDone, or kIPBadParameter (outputs undefined) when the stream has no
// complete header, no restart interval, restart markers out of sequence, an
// odd number of intervals, or ends before its end-of-image marker. A frame
// header stating both sides' width (2 x sideWidth) is rewritten to one side's.
int splitDuplexJpeg(const uint8_t* stream, size_t size, int32_t sideWidth, JpegOutput& front,
                    JpegOutput& back);

} // namespace Kdi::Rasto::QXT72
