// Debug writer of 1-, 8- and 24-bit images as BMP files.
#pragma once

#include <cstdint>

// Writes a new file at path (never an existing one, never through a link);
// 0 written, -1 failed. Rows are bytesPerLine apart, top row first.
int save_bmp(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
             int32_t xResolution, int32_t yResolution, int32_t bitsPerPixel, int32_t bytesPerLine);
