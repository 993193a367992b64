// What the page-analysis kernels share: which of their few layouts a caller's
// page is (after checking that its lines lie inside the block), scratch
// buffers that report a failed allocation instead of throwing, and the gray
// level they all use for a colour pixel.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiImageLayout.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace Kdi::Rasto::Analysis {

using Kdi::Rasto::alignedLineBytes;
using Kdi::Rasto::kdiHoldsPixels;
using Kdi::Rasto::kdiLine;
using Kdi::Rasto::kdiPlanes;

enum class PageKind {
    None,        // no pixels, or lines that do not fit the block
    Bilevel,     // 1 bit per pixel
    Gray8,       // one 8-bit sample
    Rgb24,       // three 8-bit samples in pixel order, red first
    Unsupported, // pixels present, in a layout the kernels do not read
};

inline PageKind pageKind(const tagKDIIMAGEINFO& image) {
    if (!kdiHoldsPixels(image))
        return PageKind::None;
    if (image.lBps == 1 && image.lSpp == 1)
        return PageKind::Bilevel;
    if (image.lBps == 8 && image.lSpp == 1)
        return PageKind::Gray8;
    if (image.lBps == 8 && image.lSpp == 3 && image.ulRGBOrder == 0)
        return PageKind::Rgb24;
    return PageKind::Unsupported;
}

inline const uint8_t* lineOf(const tagKDIIMAGEINFO& image, int64_t y) {
    return image.pImg + y * image.lSync;
}

// (307 R + 604 G + 113 B) >> 10.
inline uint8_t grayOf(const uint8_t* rgb) {
    return static_cast<uint8_t>((307u * rgb[0] + 604u * rgb[1] + 113u * rgb[2]) >> 10);
}

// n elements set to value; false (and v empty) when memory is short.
template <class T> bool tryAssign(std::vector<T>& v, size_t n, const T& value = T{}) {
    try {
        v.assign(n, value);
        return true;
    } catch (const std::bad_alloc&) {
        v.clear();
        return false;
    } catch (const std::length_error&) {
        v.clear();
        return false;
    }
}

// A zero-filled 1-bit image of the given size, lines padded to 4 bytes,
// carrying the given resolutions; its record points into its own buffer.
class BitImage {
public:
    bool create(int32_t width, int32_t height, int32_t xres, int32_t yres) {
        const int64_t sync = alignedLineBytes(width, 1);
        if (width <= 0 || height <= 0 || sync * height > int64_t(UINT32_MAX) ||
            !tryAssign(m_pixels, size_t(sync * height), uint8_t{0}))
            return false;
        m_info = tagKDIIMAGEINFO{52,
                                 m_pixels.data(),
                                 0,
                                 0,
                                 width,
                                 height,
                                 int32_t(sync),
                                 uint32_t(m_pixels.size()),
                                 1,
                                 1,
                                 0,
                                 xres,
                                 yres};
        return true;
    }
    tagKDIIMAGEINFO* info() { return &m_info; }
    const tagKDIIMAGEINFO& record() const { return m_info; }
    uint8_t* line(int64_t y) { return m_pixels.data() + y * m_info.lSync; }
    const uint8_t* line(int64_t y) const { return m_pixels.data() + y * m_info.lSync; }

private:
    std::vector<uint8_t> m_pixels;
    tagKDIIMAGEINFO m_info{};
};

// The page (lines from its first) binarised by a kind with two levels into
// a new 1-bit image of its size; false when memory is short. The
// binariser's result, and whether the last-error word then told of a
// failure, go to *failed when asked.
bool binarisePage(BitImage& out, const tagKDIIMAGEINFO& page, int32_t kind, int32_t slice1, int32_t slice2,
                  bool* failed = nullptr);

// The same for one plane (0 to 2) of a pixel-order 24-bit colour page, as
// binarisePage gives it for that plane copied out whole.
bool binarisePlane(BitImage& out, const tagKDIIMAGEINFO& page, int plane, int32_t kind, int32_t slice1,
                   int32_t slice2, bool* failed = nullptr);

// Pixel x of a 1-bit line; the first pixel is the most significant bit.
inline bool bitAt(const uint8_t* line, int64_t x) {
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}
inline void setBit(uint8_t* line, int64_t x) {
    line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (0x80u >> (x & 7)));
}

// Set bits of n whole bytes (with the processor's bit count where it has one).
int64_t countSetBits(const uint8_t* bytes, int64_t n);

// Set bits of a 1-bit line in columns [first, end).
inline int64_t GetBitNumBit(const uint8_t* line, int64_t first, int64_t end) {
    if (first >= end)
        return 0;
    const int64_t i = first >> 3;
    const int64_t last = (end - 1) >> 3;
    const unsigned headMask = 0xFFu >> (first & 7);
    const unsigned tailMask = (0xFFu << (7 - ((end - 1) & 7))) & 0xFFu;
    if (i == last)
        return std::popcount(line[i] & headMask & tailMask);
    return std::popcount(line[i] & headMask) + countSetBits(line + i + 1, last - i - 1) +
           std::popcount(line[last] & tailMask);
}

} // namespace Kdi::Rasto::Analysis
