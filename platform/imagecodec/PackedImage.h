// A page as the codecs take and give it: rows top to bottom, each
// bytesPerRow long, 1-bit rows most significant bit first, 8-bit gray one
// byte a pixel, 24-bit colour red, green, blue (unless a codec's options say
// otherwise).  The codecs do not decide what 0 means: the options do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx::codec {

// Above this a page is no scanned page (a 600-dpi page 44 m long); it also
// keeps every row and size computation far inside 64 bits.
inline constexpr uint32_t kMaxSide = 1u << 20;
// Pixels a decoder allocates at most, whatever a file claims: twice a
// 600-dpi colour page of 5 m.
inline constexpr size_t kMaxPixelBytes = size_t{4} << 30;

// The layout with borrowed pixels: what every encoder reads.
struct PackedView {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0; // 1, 8 or 24
    size_t bytesPerRow = 0;
    double xResolution = 0; // dots per inch; 0 when unknown
    double yResolution = 0;
    const uint8_t* pixels = nullptr;
    size_t size = 0; // bytes behind pixels

    const uint8_t* Row(uint32_t y) const { return pixels + size_t{y} * bytesPerRow; }
    uint32_t SamplesPerPixel() const { return bitsPerPixel == 24 ? 3 : 1; }
    uint32_t BitsPerSample() const { return bitsPerPixel == 1 ? 1 : 8; }
};

// The bytes a row of width pixels needs at least; 0 for an unknown depth.
size_t MinBytesPerRow(uint32_t width, uint32_t bitsPerPixel);
// True when the view's sizes are sane and its pixels hold every row.
bool Valid(const PackedView& view);

// The same layout owning its pixels: what every decoder gives.
struct PackedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    size_t bytesPerRow = 0;
    double xResolution = 0;
    double yResolution = 0;
    std::vector<uint8_t> pixels;

    // Zero-filled rows; bytesPerRow 0 takes the shortest row.  None for a
    // bad size or depth, or when memory is short.
    static std::optional<PackedImage> Make(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                           size_t bytesPerRow = 0);

    uint8_t* Row(uint32_t y) { return pixels.data() + size_t{y} * bytesPerRow; }
    const uint8_t* Row(uint32_t y) const { return pixels.data() + size_t{y} * bytesPerRow; }
    PackedView View() const {
        return {width,       height,      bitsPerPixel,  bytesPerRow,
                xResolution, yResolution, pixels.data(), pixels.size()};
    }
};

// The encoded form of a page.
using Bytes = std::vector<uint8_t>;

} // namespace qx::codec
