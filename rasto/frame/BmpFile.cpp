/*
 * Turns a described picture into an uncompressed BMP file. writeBmpFile checks the description,
 * builds headers and palette in one stack buffer, then sends that buffer and one padded row at a
 * time through writeAll. fillRow brings each source line into file form, so a single row buffer
 * serves both pixel and line order. The first failure ends the writing, and the result is false.
 */
#include "frame/BmpFile.h"

#include "foundation/ByteOrder.h"
#include "frame/ImageLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Kdi::Rasto {
namespace {

using qx::bytes::putLe16;
using qx::bytes::putLe32;

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr uint32_t kMaxPaletteEntries = 256;

uint32_t pixelsPerMetre(int32_t dpi) {
    // An inch is 0.0254 m, so 300 dpi gives 3000000 / 254 = 11811. The product is formed in 64
    // bits because it would leave 32 bits above 214748 dpi.
    return static_cast<uint32_t>(int64_t(dpi) * 10000 / 254);
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure too; retrying it could loop without progress. A short
        // write is normal and continues with the rest.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Row y (0 the top line) in file form, into a zeroed row of rowBytes.
void fillRow(const BmpSource& s, int32_t y, unsigned char* row, std::size_t rowBytes) {
    const unsigned char* line = s.pixels + std::size_t(y) * s.lineStep;
    if (s.bitsPerPixel != 24) {
        std::memcpy(row, line, std::min(s.lineBytes, rowBytes));
        return;
    }
    // Limits the pixels to those the line really holds: with lineBytes 24 and pixelStep 3, a width
    // of 10 copies 8 pixels and the last two stay 0.
    const std::size_t count = std::min<std::size_t>(std::size_t(s.width), s.lineBytes / s.pixelStep);
    for (std::size_t x = 0; x < count; ++x) {
        const unsigned char* p = line + x * s.pixelStep;
        // BMP stores the third sample first, so 10, 20, 30 is written as 30, 20, 10. In line order
        // the steps reach into the other two planes.
        row[3 * x] = p[2 * s.sampleStep];
        row[3 * x + 1] = p[s.sampleStep];
        row[3 * x + 2] = p[0];
    }
}

} // namespace

bool writeBmpFile(const char* path, const BmpSource& s) {
    if (path == nullptr || s.pixels == nullptr || s.width <= 0 || s.height <= 0 || s.lineBytes == 0)
        return false;
    if (s.bitsPerPixel != 1 && s.bitsPerPixel != 8 && s.bitsPerPixel != 24)
        return false;
    if (s.bitsPerPixel == 24 && (s.pixelStep == 0 || s.sampleStep == 0))
        return false;
    const uint32_t palette = s.bitsPerPixel == 24 ? 0 : 1u << s.bitsPerPixel;
    const uint64_t rowBytes = uint64_t(alignedLineBytes(s.width, s.bitsPerPixel));
    const uint64_t imageBytes = rowBytes * uint64_t(s.height);
    // The pixels start after the palette: at 62 for 1-bit, 1078 for 8-bit and 54 for 24-bit
    // pictures.
    const uint32_t offset = kHeaderBytes + 4 * palette;
    // The file's size fields have 32 bits, so the total is formed in 64 bits and checked before it
    // is narrowed.
    if (offset + imageBytes > UINT32_MAX)
        return false;

    // Sized for the largest palette. Fields not set below, such as the compression type, keep the
    // 0 that BMP expects for plain rows.
    unsigned char head[kHeaderBytes + 4 * kMaxPaletteEntries] = {};
    head[0] = 'B';
    head[1] = 'M';
    putLe32(head + 2, static_cast<uint32_t>(offset + imageBytes));
    putLe32(head + 10, offset);
    unsigned char* info = head + kFileHeaderBytes;
    putLe32(info, kInfoHeaderBytes);
    putLe32(info + 4, static_cast<uint32_t>(s.width));
    putLe32(info + 8, static_cast<uint32_t>(s.height)); // positive: rows bottom-up
    putLe16(info + 12, 1);
    putLe16(info + 14, static_cast<uint32_t>(s.bitsPerPixel));
    putLe32(info + 20, static_cast<uint32_t>(imageBytes));
    putLe32(info + 24, pixelsPerMetre(s.xResolution));
    putLe32(info + 28, pixelsPerMetre(s.yResolution));
    putLe32(info + 32, palette);
    putLe32(info + 36, palette);
    for (uint32_t i = 0; i < palette; ++i) {
        // 1-bit: a set bit is black, so index 0 is white; 8-bit: gray ramp.
        const uint32_t level = s.bitsPerPixel == 1 ? (i == 0 ? 0xFF : 0x00) : i;
        putLe32(head + kHeaderBytes + 4 * i, level | level << 8 | level << 16);
    }

    // Pad the rows before touching the file system, so that a missing row
    // buffer leaves no file behind.
    unsigned char* row = static_cast<unsigned char*>(std::calloc(1, std::size_t(rowBytes)));
    if (row == nullptr)
        return false;
    // A new file only: an existing file or a link at the path is left alone.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && writeAll(fd, head, offset);
    for (int32_t y = s.height - 1; ok && y >= 0; --y) {
        // fillRow may write less than a full row, so without this the padding would carry bytes of
        // the previous line.
        std::memset(row, 0, std::size_t(rowBytes));
        fillRow(s, y, row, std::size_t(rowBytes));
        ok = writeAll(fd, row, std::size_t(rowBytes));
    }
    std::free(row);
    // Closing can report a write error that was held back, so it counts towards the result.
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace Kdi::Rasto
