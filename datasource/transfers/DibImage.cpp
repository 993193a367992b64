/*
 * Lays a page out as one contiguous bitmap block: header, palette if the pixel type has one, then
 * the rows in reverse order. DibSize and WriteDib share the same stride and palette helpers, so a
 * block of the size the first returns holds what the second writes. A size of 0 means the page
 * does not fit, and WriteDib must not be called for it.
 */
#include "DibImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qxds {

namespace {

constexpr uint32_t kInchesPerMeterTimes10000 = 393701; // 1 m = 39.3701 inches

uint32_t PaletteEntries(const SPageBitmap& page) {
    return page.pixelType == TWPT_BW ? 2 : page.pixelType == TWPT_GRAY ? 256 : 0;
}

// Rounds a row up to whole 32-bit words: 10 colour pixels are 240 bits, so 8 words or 32 bytes.
uint64_t Stride(const SPageBitmap& page) {
    return (uint64_t{page.width} * page.BitsPerPixel() + 31) / 32 * 4;
}

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t PixelsPerMeter(float dpi) {
    return dpi > 0.0f ? static_cast<uint32_t>(std::lround(dpi * kInchesPerMeterTimes10000 / 10000.0)) : 0;
}

} // namespace

size_t DibSize(const SPageBitmap& page) {
    // This can wrap only when the width or the row count exceeds the signed limit, and the checks
    // below refuse each of those by itself.
    const uint64_t image = Stride(page) * page.rows;
    const uint64_t total = kDibHeaderSize + 4ull * PaletteEntries(page) + image;
    // The header's sizes are signed 32-bit words.
    if (page.width > uint32_t{std::numeric_limits<int32_t>::max()} ||
        page.rows > uint32_t{std::numeric_limits<int32_t>::max()} ||
        total > uint64_t{std::numeric_limits<int32_t>::max()})
        return 0;
    return static_cast<size_t>(total);
}

void WriteDib(const SPageBitmap& page, uint8_t* out) {
    const uint32_t entries = PaletteEntries(page);
    const size_t stride = static_cast<size_t>(Stride(page));
    // Nothing below writes the fourth byte of a palette entry or the padding of colour rows, so
    // they keep the zeros set here.
    std::memset(out, 0, DibSize(page));
    Put32(out + 0, kDibHeaderSize);
    Put32(out + 4, page.width);
    // A positive height: the rows are stored bottom-up.
    Put32(out + 8, page.rows);
    Put16(out + 12, 1);
    Put16(out + 14, static_cast<uint16_t>(page.BitsPerPixel()));
    Put32(out + 16, 0); // uncompressed
    Put32(out + 20, static_cast<uint32_t>(stride * page.rows));
    Put32(out + 24, PixelsPerMeter(page.xResolution));
    Put32(out + 28, PixelsPerMeter(page.yResolution));
    Put32(out + 32, entries);
    Put32(out + 36, 0);

    uint8_t* palette = out + kDibHeaderSize;
    for (uint32_t j = 0; j < entries; ++j) {
        // Entry 0 black and 1 white for 1-bit pages, so the transfer's bits
        // (0 black) go in as they are.
        const auto level = static_cast<uint8_t>(entries == 2 ? j * 255 : j);
        palette[4 * j] = palette[4 * j + 1] = palette[4 * j + 2] = level;
    }

    uint8_t* bits = palette + 4 * entries;
    for (uint32_t y = 0; y < page.rows; ++y) {
        const uint8_t* src = page.Row(y);
        uint8_t* dst = bits + (page.rows - 1 - y) * stride;
        if (page.pixelType == TWPT_RGB) {
            for (uint32_t x = 0; x < page.width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            // The two strides can differ, and the smaller one keeps the copy inside both rows: a
            // 10-byte gray row goes into a 12-byte slot.
            std::memcpy(dst, src, std::min<size_t>(page.bytesPerRow, stride));
        }
    }
}

} // namespace qxds
