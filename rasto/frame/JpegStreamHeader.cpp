/*
 * Walks the marker segments from the start of the stream, jumping over each by its length word,
 * and notes field offsets and the restart interval until the first scan header ends. Bytes that
 * start no listed segment are stepped over singly. On failure the header may still hold values
 * from segments already passed.
 */
#include "frame/JpegStreamHeader.h"

#include "foundation/ByteOrder.h"

namespace Kdi::Rasto {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kDRI = 0xDD;
// Frame header: length word, precision byte, then height and width.
constexpr size_t kFrameHeightOffset = 5;
constexpr size_t kFrameWidthOffset = 7;
constexpr size_t kMinFrameLength = 7;

// Markers followed by a length word.
bool isSegmentMarker(uint8_t m) {
    return (m >= 0xC0 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCF) || (m >= 0xDA && m <= 0xDF) ||
           (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

// Start-of-frame markers (the C0..CF range without DHT, JPG and DAC).
bool isFrameMarker(uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

} // namespace

bool readJpegStreamHeader(const uint8_t* s, size_t n, JpegStreamHeader& h) {
    h = JpegStreamHeader{};
    if (s == nullptr)
        return false;
    size_t pos = 0;
    while (pos + 1 < n) {
        if (s[pos] != kMarkerPrefix || !isSegmentMarker(s[pos + 1])) {
            ++pos;
            continue;
        }
        const uint8_t marker = s[pos + 1];
        if (pos + 4 > n)
            return false;
        const size_t length = qx::bytes::getBe16(s + pos + 2);
        // The length counts its own two bytes, so 2 is the least; the check on pos + 4 keeps this
        // subtraction from wrapping.
        if (length < 2 || length > n - pos - 2)
            return false;
        // Length 7 spans the length word, precision, height and width, so both fields lie inside
        // the segment.
        if (isFrameMarker(marker) && length >= kMinFrameLength) {
            h.heightAt = pos + kFrameHeightOffset;
            h.widthAt = pos + kFrameWidthOffset;
        }
        if (marker == kDRI && length >= 4)
            h.restartInterval = qx::bytes::getBe16(s + pos + 4);
        pos += 2 + length;
        if (marker == kSOS) {
            h.end = pos;
            return true;
        }
    }
    return false;
}

} // namespace Kdi::Rasto
