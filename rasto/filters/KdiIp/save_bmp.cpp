/*
 * Writes a pixel buffer to a BMP file through writeBmpFile and turns the outcome into 0 for
 * success or -1 for failure.
 */
#include "filters/KdiIp/SaveBmp.h"

#include "frame/BmpFile.h"

int save_bmp(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
             int32_t xResolution, int32_t yResolution, int32_t bitsPerPixel, int32_t bytesPerLine) {
    // Checked before the cast to size_t, which would turn a negative stride into a huge one.
    if (bytesPerLine <= 0)
        return -1;
    Kdi::Rasto::BmpSource source{pixels,
                                 width,
                                 height,
                                 bitsPerPixel,
                                 xResolution,
                                 yResolution,
                                 static_cast<std::size_t>(bytesPerLine),
                                 static_cast<std::size_t>(bytesPerLine)};
    return Kdi::Rasto::writeBmpFile(path, source) ? 0 : -1;
}
