#include "PageFiles.h"

#include "twain/Fix32.h"

#include <tiffio.h>

#include <cstdio>
#include <memory>

namespace twscan {

namespace {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kDibInfoHeaderSize = 40;

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

bool WriteTiff(const std::string& path, const MemoryPage& page, std::string* error) {
    const TW_IMAGEINFO& info = page.info;
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 ||
        page.rows.size() < size_t{page.bytesPerRow} * static_cast<size_t>(info.ImageLength)) {
        *error = "the page came incomplete";
        return false;
    }
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif) {
        *error = "cannot write " + path;
        return false;
    }
    const bool bw = info.PixelType == TWPT_BW;
    const uint16_t samples = info.PixelType == TWPT_RGB ? 3 : 1;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(info.ImageWidth));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(info.ImageLength));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bw ? 1 : 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The transfer's 0 is black in all three layouts.
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, qx::twain::FromFix32(info.XResolution));
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, qx::twain::FromFix32(info.YResolution));
    for (int32_t y = 0; y < info.ImageLength; ++y) {
        auto* row = const_cast<uint8_t*>(page.rows.data() + size_t{page.bytesPerRow} * y);
        if (TIFFWriteScanline(tif.get(), row, static_cast<uint32_t>(y), 0) < 0) {
            *error = "writing " + path + " failed";
            return false;
        }
    }
    return true;
}

bool WriteBmp(const std::string& path, const std::vector<uint8_t>& dib, std::string* error) {
    if (dib.size() < kDibInfoHeaderSize || Le32(dib.data()) != kDibInfoHeaderSize) {
        *error = "the native transfer gave no bitmap";
        return false;
    }
    const uint32_t paletteEntries = Le32(dib.data() + 32);
    uint8_t header[kBmpFileHeaderSize] = {'B', 'M'};
    Put32(header + 2, static_cast<uint32_t>(kBmpFileHeaderSize + dib.size()));
    Put32(header + 10, static_cast<uint32_t>(kBmpFileHeaderSize + kDibInfoHeaderSize + 4 * paletteEntries));
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file || std::fwrite(header, 1, sizeof header, file.get()) != sizeof header ||
        std::fwrite(dib.data(), 1, dib.size(), file.get()) != dib.size()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace twscan
