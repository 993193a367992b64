// The one BMP writer of the library: 1-bit, 8-bit gray and 24-bit pictures,
// written only into a new file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kdi::Rasto {

// Where the picture's samples lie. Lines are lineStep bytes apart, top line
// first; of each line at most lineBytes bytes are read. A 24-bit pixel's
// three samples lie sampleStep bytes apart (1 in pixel order, the plane
// length in line order) and pixels pixelStep bytes apart (3 or 1).
struct BmpSource {
    const unsigned char* pixels;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel; // 1, 8 or 24
    int32_t xResolution;  // dots per inch
    int32_t yResolution;
    std::size_t lineStep;
    std::size_t lineBytes;
    std::size_t sampleStep = 1;
    std::size_t pixelStep = 3;
};

// Writes the picture at path, which must not exist yet and is never followed
// through a link: rows bottom-up and padded to 4 bytes, colour samples in
// reverse order, resolutions in pixels per metre; 1-bit index 0 white and
// index 1 black, 8-bit a gray ramp. False for a picture it cannot write or
// any failure to create or write the file.
bool writeBmpFile(const char* path, const BmpSource& source);

} // namespace Kdi::Rasto
