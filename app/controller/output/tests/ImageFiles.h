// Writing and reading back test images with the libraries themselves, so
// that the tests judge our files as any other reader would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pgw::test {

struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t compression = 1;
    uint16_t photometric = 1;
    float xResolution = 0;
    float yResolution = 0;
    uint16_t resolutionUnit = 0;
    std::string documentName;
    std::vector<uint8_t> pixels; // packed rows
};

// A file of `pages` written by libtiff: "w" in host order, or big-endian.
void writeTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigEndian = false);
// Every directory of a TIFF file; empty when libtiff cannot open it.
std::vector<TiffPage> readTiff(const std::string& path);
// A gray or bilevel page with a pattern that differs from page to page.
TiffPage patternPage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, int seed);

struct DecodedImage {
    int width = 0;
    int height = 0;
    int components = 0;
    int bitDepth = 0;
    double xDpi = 0; // JPEG: dots per inch; PNG: pixels per metre
    double yDpi = 0;
    std::vector<uint8_t> pixels;
};
DecodedImage readJpeg(const std::string& path);
DecodedImage readPng(const std::string& path);

std::vector<uint8_t> fileBytes(const std::string& path);

} // namespace pgw::test
