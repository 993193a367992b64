// Test pages and the outside tools that judge the PDF files: qpdf and the
// Poppler utilities, run as a user would run them.
#pragma once

#include "platform/pageanalysis/dovlib2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::dox::test {

struct CommandResult {
    int status = -1;
    std::string output; // standard output and error
};
// Runs `command` through the shell.
CommandResult run(const std::string& command);
std::string fileText(const std::string& path);

// A page held in memory with its record.
struct TestPage {
    std::vector<uint8_t> pixels;
    DOXPAGE record{};
    DOXAREA area{};
};
// `fill(x, y)` gives the page's pixel: 0/1 (1 black) for bilevel, a gray
// value, or 0xRRGGBB for colour (stored B, G, R).
template <class F> TestPage makePage(int32_t type, int32_t width, int32_t height, int32_t dpi, F fill);
// Words rendered with a real font, black on white: gray or bilevel.
TestPage textPage(const std::string& text, int32_t type, int32_t width, int32_t height, int32_t dpi);

// A rendered page as pdftoppm writes it (PGM or PPM).
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * channels; }
};
Raster render(const std::string& pdf, int page, int dpi, bool gray);

// One PDF written through the library's calls; the results of each call.
struct WriteOptions {
    int32_t compression = DOX_PDF_NORMAL;
    int32_t language = 0;
    int32_t codepage = 0;
    int32_t kind = DOX_PDF_PLAIN;
    int32_t quality = 75;
};
void writePdf(const std::string& path, const std::vector<const TestPage*>& pages,
              const WriteOptions& options = {});

class PdfTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

template <class F> TestPage makePage(int32_t type, int32_t width, int32_t height, int32_t dpi, F fill) {
    TestPage p;
    const int32_t line = type == DOX_IMAGE_RGB ? width * 3 : type == DOX_IMAGE_GRAY ? width : (width + 7) / 8;
    p.pixels.assign(size_t(line) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = p.pixels.data() + size_t(y) * size_t(line);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = fill(x, y);
            if (type == DOX_IMAGE_BILEVEL) {
                row[x / 8] |= v ? uint8_t(0x80 >> (x % 8)) : 0;
            } else if (type == DOX_IMAGE_GRAY) {
                row[x] = uint8_t(v);
            } else {
                row[3 * x] = uint8_t(v);
                row[3 * x + 1] = uint8_t(v >> 8);
                row[3 * x + 2] = uint8_t(v >> 16);
            }
        }
    }
    p.record = DOXPAGE{p.pixels.data(), line, width, height, dpi, dpi, type, 0, 0};
    p.area = DOXAREA{0, 0, width, height};
    return p;
}

} // namespace qx::dox::test
