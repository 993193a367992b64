#include "filters/KdiIp/SaveBmp.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;

void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Dots per inch as pixels per metre.
uint32_t pixelsPerMetre(int32_t dpi) {
    return static_cast<uint32_t>(int64_t(dpi) * 10000 / 254);
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int save_bmp(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
             int32_t xResolution, int32_t yResolution, int32_t bitsPerPixel, int32_t bytesPerLine) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0 || bytesPerLine <= 0)
        return -1;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return -1;
    const uint32_t palette = bitsPerPixel == 1 ? 2 : bitsPerPixel == 8 ? 256 : 0;
    const uint32_t rowBytes = static_cast<uint32_t>((int64_t(bitsPerPixel) * width + 31) / 32 * 4);
    const uint64_t imageBytes = uint64_t(rowBytes) * uint32_t(height);
    const uint64_t offset = kFileHeaderBytes + kInfoHeaderBytes + 4 * palette;
    if (offset + imageBytes > UINT32_MAX)
        return -1;

    std::vector<unsigned char> head;
    head.reserve(offset);
    head.push_back('B');
    head.push_back('M');
    put32(head, static_cast<uint32_t>(offset + imageBytes));
    put16(head, 0);
    put16(head, 0);
    put32(head, static_cast<uint32_t>(offset));
    put32(head, kInfoHeaderBytes);
    put32(head, static_cast<uint32_t>(width));
    put32(head, static_cast<uint32_t>(height));
    put16(head, 1);
    put16(head, static_cast<uint32_t>(bitsPerPixel));
    put32(head, 0);
    put32(head, static_cast<uint32_t>(imageBytes));
    put32(head, pixelsPerMetre(xResolution));
    put32(head, pixelsPerMetre(yResolution));
    put32(head, palette);
    put32(head, palette);
    if (bitsPerPixel == 1) {
        put32(head, 0x00FFFFFF); // index 0 white
        put32(head, 0x00000000); // index 1 black
    } else if (bitsPerPixel == 8) {
        for (uint32_t i = 0; i < 256; ++i)
            put32(head, i | (i << 8) | (i << 16));
    }

    // A new file only: an existing file or a link at the path is left alone.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    bool ok = writeAll(fd, head.data(), head.size());
    std::vector<unsigned char> row(rowBytes);
    for (int32_t y = height - 1; ok && y >= 0; --y) {
        const unsigned char* src = pixels + int64_t(y) * bytesPerLine;
        std::fill(row.begin(), row.end(), 0);
        if (bitsPerPixel == 24) {
            const int32_t count = std::min(width, bytesPerLine / 3);
            for (int32_t x = 0; x < count; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else {
            std::copy(src, src + std::min<uint32_t>(uint32_t(bytesPerLine), rowBytes), row.begin());
        }
        ok = writeAll(fd, row.data(), row.size());
    }
    if (::close(fd) != 0)
        ok = false;
    return ok ? 0 : -1;
}
