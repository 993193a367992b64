/*
 * Converts between packed top-down pages and device-independent bitmaps, and builds the file
 * header that turns such a bitmap into a BMP file. WriteDib takes its total from DibSize and
 * places header, palette and rows with the same PaletteEntries and Stride helpers, so a buffer of
 * DibSize bytes fits exactly. DecodeDib goes the other way, but takes the palette length from the
 * header's own field rather than from the depth.
 */
#include "imagecodec/DibCodec.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qx::codec {

namespace {

using qx::bytes::getLe16;
using qx::bytes::getLe32;
using qx::bytes::putLe16;
using qx::bytes::putLe32;

constexpr double kRoundedInchesPerMetre = 39.3701;
constexpr uint32_t kMaxPaletteEntries = 256;

uint32_t PaletteEntries(uint32_t bits) {
    return bits == 1 ? 2 : bits == 8 ? 256 : 0;
}

// Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes for 30 bytes of pixels.
uint64_t Stride(uint32_t width, uint32_t bits) {
    return (uint64_t{width} * bits + 31) / 32 * 4;
}

// 300 dpi gives 300 * 39.3701 = 11811.03, stored as 11811; an unknown resolution stays 0.
uint32_t PixelsPerMetre(double dpi) {
    return dpi > 0 ? static_cast<uint32_t>(std::lround(dpi * kRoundedInchesPerMetre)) : 0;
}

} // namespace

size_t DibSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        MinBytesPerRow(width, bitsPerPixel) == 0)
        return 0;
    // A 2480 by 3508 colour page has a stride of 7440 and no palette: 40 + 7440 * 3508 =
    // 26,099,560 bytes.
    const uint64_t total =
        kDibHeaderSize + 4ull * PaletteEntries(bitsPerPixel) + Stride(width, bitsPerPixel) * height;
    if (total > uint64_t{std::numeric_limits<int32_t>::max()})
        return 0;
    return static_cast<size_t>(total);
}

bool WriteDib(const PackedView& page, uint8_t* out, size_t outSize) {
    const size_t size = Valid(page) ? DibSize(page.width, page.height, page.bitsPerPixel) : 0;
    if (size == 0 || outSize < size)
        return false;
    const uint32_t entries = PaletteEntries(page.bitsPerPixel);
    const auto stride = static_cast<size_t>(Stride(page.width, page.bitsPerPixel));
    // Clearing first leaves zeros in the padding after each row and in the fourth byte of each
    // palette entry, which the loops below do not write.
    std::memset(out, 0, size);
    putLe32(out + 0, kDibHeaderSize);
    putLe32(out + 4, page.width);
    // A positive height: the rows are stored bottom-up.
    putLe32(out + 8, page.height);
    putLe16(out + 12, 1);
    putLe16(out + 14, page.bitsPerPixel);
    putLe32(out + 16, 0); // uncompressed
    // Fits 32 bits because DibSize has already refused totals above the signed 32-bit maximum.
    putLe32(out + 20, static_cast<uint32_t>(stride * page.height));
    putLe32(out + 24, PixelsPerMetre(page.xResolution));
    putLe32(out + 28, PixelsPerMetre(page.yResolution));
    putLe32(out + 32, entries);
    putLe32(out + 36, 0);

    uint8_t* palette = out + kDibHeaderSize;
    for (uint32_t j = 0; j < entries; ++j) {
        // Entry 0 black and 1 white for 1-bit pages, so 0-black bits go in as they are.
        const auto level = static_cast<uint8_t>(entries == 2 ? j * 255 : j);
        palette[4 * j] = palette[4 * j + 1] = palette[4 * j + 2] = level;
    }

    uint8_t* bits = palette + 4 * entries;
    const size_t rowBytes = MinBytesPerRow(page.width, page.bitsPerPixel);
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* src = page.Row(y);
        // Flips the page: with a height of 3, row 0 goes to stored row 2.
        uint8_t* dst = bits + (page.height - 1 - y) * stride;
        if (page.bitsPerPixel == 24) {
            for (uint32_t x = 0; x < page.width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            // Copies the packed bytes rather than a stride, as the view's rows may be padded
            // differently from the bitmap's.
            std::memcpy(dst, src, rowBytes);
        }
    }
    return true;
}

std::optional<PackedImage> DecodeDib(const uint8_t* dib, size_t size) {
    if (dib == nullptr || size < kDibHeaderSize || getLe32(dib) != kDibHeaderSize)
        return std::nullopt;
    const auto width = static_cast<int32_t>(getLe32(dib + 4));
    const auto height = static_cast<int32_t>(getLe32(dib + 8));
    const uint32_t bits = getLe16(dib + 14);
    const uint32_t entries = getLe32(dib + 32);
    // The smallest int32 is refused because negating it below would overflow.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min() ||
        (bits != 1 && bits != 8 && bits != 24) || entries > kMaxPaletteEntries || getLe32(dib + 16) != 0)
        return std::nullopt;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    std::optional<PackedImage> image = PackedImage::Make(static_cast<uint32_t>(width), rows, bits);
    if (!image)
        return std::nullopt;
    const uint64_t stride = Stride(static_cast<uint32_t>(width), bits);
    const uint64_t start = kDibHeaderSize + 4ull * entries;
    // Comes after Make, which bounds both sides, so the 64-bit product cannot wrap. Past this test
    // the palette and every row read below lie inside the buffer.
    if (size < start + stride * rows)
        return std::nullopt;
    image->xResolution = getLe32(dib + 24) / kRoundedInchesPerMetre;
    image->yResolution = getLe32(dib + 28) / kRoundedInchesPerMetre;
    const uint8_t* palette = dib + kDibHeaderSize;
    // A 1-bit bitmap whose entry 0 is white is stored the other way round.
    const bool invert = bits == 1 && entries >= 1 && palette[0] > 127;
    const bool paletted = bits == 8 && entries == kMaxPaletteEntries;
    for (uint32_t y = 0; y < rows; ++y) {
        // With a positive height the last stored row is the top of the page; with a negative one
        // the rows are already in page order.
        const uint8_t* src = dib + start + stride * (height > 0 ? rows - 1 - y : y);
        uint8_t* dst = image->Row(y);
        if (bits == 24) {
            for (int32_t x = 0; x < width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else if (paletted) {
            for (int32_t x = 0; x < width; ++x)
                dst[x] = palette[4 * src[x]];
        } else {
            std::memcpy(dst, src, image->bytesPerRow);
            if (invert)
                for (size_t i = 0; i < image->bytesPerRow; ++i)
                    dst[i] = static_cast<uint8_t>(~dst[i]);
        }
    }
    return image;
}

bool BmpFileHeader(const uint8_t* dib, size_t size, uint8_t header[kBmpFileHeaderSize]) {
    // The upper bound on size leaves room for the 14 bytes added below, so the file length fits
    // its 32-bit field.
    if (dib == nullptr || size < kDibHeaderSize || getLe32(dib) != kDibHeaderSize ||
        size > std::numeric_limits<uint32_t>::max() - kBmpFileHeaderSize)
        return false;
    const uint32_t entries = getLe32(dib + 32);
    if (entries > kMaxPaletteEntries)
        return false;
    std::memset(header, 0, kBmpFileHeaderSize);
    header[0] = 'B';
    header[1] = 'M';
    putLe32(header + 2, static_cast<uint32_t>(kBmpFileHeaderSize + size));
    // Offset of the pixels from the start of the file: 14 + 40 + 4 * 2 = 62 with 2 palette
    // entries, 1078 with 256.
    putLe32(header + 10, static_cast<uint32_t>(kBmpFileHeaderSize + kDibHeaderSize + 4 * entries));
    return true;
}

} // namespace qx::codec
