#include "PageWriter.h"

#include "twain/Fix32.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace twscan {

namespace {

constexpr size_t kDibHeaderSize = 40;
constexpr int kJpegQuality = 85;
constexpr double kInchesPerMeter = 39.3701;

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool Complete(const MemoryPage& page, std::string* error) {
    const TW_IMAGEINFO& info = page.info;
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 ||
        page.rows.size() < size_t{page.bytesPerRow} * static_cast<size_t>(info.ImageLength)) {
        *error = "the page came incomplete";
        return false;
    }
    return true;
}

std::string PagePath(const std::string& folder, int n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.%s", n, extension);
    return folder + "/" + name;
}

// One TIFF directory: the page, with G4 for black and white.
bool WriteTiffPage(TIFF* tif, const MemoryPage& page, uint16_t pageNumber, uint16_t pageCount) {
    const TW_IMAGEINFO& info = page.info;
    const bool bw = info.PixelType == TWPT_BW;
    const uint16_t samples = info.PixelType == TWPT_RGB ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(info.ImageWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(info.ImageLength));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bw ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The transfer's 0 is black in all three layouts.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, bw ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 bw ? static_cast<uint32_t>(info.ImageLength) : TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, qx::twain::FromFix32(info.XResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, qx::twain::FromFix32(info.YResolution));
    if (pageCount != 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, pageNumber, pageCount);
    }
    for (int32_t y = 0; y < info.ImageLength; ++y) {
        auto* row = const_cast<uint8_t*>(page.rows.data() + size_t{page.bytesPerRow} * y);
        if (TIFFWriteScanline(tif, row, static_cast<uint32_t>(y), 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

// Codes the page into file; only plain values live across libpng's jump.
bool CompressPng(FILE* file, const MemoryPage& page) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    const TW_IMAGEINFO& ii = page.info;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<uint32_t>(ii.ImageWidth), static_cast<uint32_t>(ii.ImageLength),
                 ii.PixelType == TWPT_BW ? 1 : 8,
                 ii.PixelType == TWPT_RGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto perMeter = [](TW_FIX32 dpi) {
        return static_cast<png_uint_32>(qx::twain::FromFix32(dpi) * kInchesPerMeter + 0.5);
    };
    png_set_pHYs(png, info, perMeter(ii.XResolution), perMeter(ii.YResolution), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int32_t y = 0; y < ii.ImageLength; ++y)
        png_write_row(png, page.rows.data() + size_t{page.bytesPerRow} * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, const MemoryPage& page) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = CompressPng(file, page);
    return std::fclose(file) == 0 && ok;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Codes the page into file; nothing in here outlives a jump out of libjpeg
// but plain values. expanded has room for one gray row of a 1-bit page.
bool CompressJpeg(FILE* file, const MemoryPage& page, uint8_t* expanded) {
    const TW_IMAGEINFO& ii = page.info;
    const uint32_t width = static_cast<uint32_t>(ii.ImageWidth);
    jpeg_compress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = static_cast<uint32_t>(ii.ImageLength);
    cinfo.input_components = ii.PixelType == TWPT_RGB ? 3 : 1;
    cinfo.in_color_space = ii.PixelType == TWPT_RGB ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(qx::twain::FromFix32(ii.XResolution));
    cinfo.Y_density = static_cast<UINT16>(qx::twain::FromFix32(ii.YResolution));
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t y = 0; y < ii.ImageLength; ++y) {
        const uint8_t* src = page.rows.data() + size_t{page.bytesPerRow} * y;
        JSAMPROW row = const_cast<uint8_t*>(src);
        if (expanded != nullptr) {
            for (uint32_t x = 0; x < width; ++x)
                expanded[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            row = expanded;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool WriteJpeg(const std::string& path, const MemoryPage& page) {
    // JPEG has no 1-bit form: black and white goes as gray.
    std::vector<uint8_t> expanded(page.info.PixelType == TWPT_BW ? static_cast<size_t>(page.info.ImageWidth)
                                                                 : 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = CompressJpeg(file, page, expanded.empty() ? nullptr : expanded.data());
    return std::fclose(file) == 0 && ok;
}

} // namespace

const char* OutputExtension(OutputFormat format) {
    switch (format) {
    case OutputFormat::Png:
        return "png";
    case OutputFormat::Jpeg:
        return "jpg";
    case OutputFormat::Tiff:
    case OutputFormat::TiffMulti:
        return "tif";
    }
    return "";
}

bool PageFromDib(const std::vector<uint8_t>& dib, MemoryPage* page, std::string* error) {
    *error = "the native transfer gave no readable bitmap";
    if (dib.size() < kDibHeaderSize || Le32(dib.data()) != kDibHeaderSize)
        return false;
    const auto width = static_cast<int32_t>(Le32(dib.data() + 4));
    const auto height = static_cast<int32_t>(Le32(dib.data() + 8));
    const uint16_t bits = Le16(dib.data() + 14);
    const uint32_t entries = Le32(dib.data() + 32);
    if (width <= 0 || height == 0 || (bits != 1 && bits != 8 && bits != 24) || entries > 256)
        return false;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    const size_t stride = (size_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
    const size_t start = kDibHeaderSize + 4 * size_t{entries};
    if (dib.size() < start + stride * rows)
        return false;
    const uint8_t* palette = dib.data() + kDibHeaderSize;
    page->info = TW_IMAGEINFO{};
    page->info.ImageWidth = width;
    page->info.ImageLength = static_cast<TW_INT32>(rows);
    page->info.PixelType = bits == 1 ? TWPT_BW : bits == 8 ? TWPT_GRAY : TWPT_RGB;
    const double dpiX = Le32(dib.data() + 24) / kInchesPerMeter;
    const double dpiY = Le32(dib.data() + 28) / kInchesPerMeter;
    page->info.XResolution = qx::twain::ToFix32(static_cast<float>(std::round(dpiX)));
    page->info.YResolution = qx::twain::ToFix32(static_cast<float>(std::round(dpiY)));
    page->bytesPerRow =
        bits == 1 ? (static_cast<uint32_t>(width) + 7) / 8 : static_cast<uint32_t>(width) * bits / 8;
    page->rows.assign(size_t{page->bytesPerRow} * rows, 0);
    // A 1-bit page whose entry 0 is white is stored the other way round.
    const bool invert = bits == 1 && entries >= 1 && palette[0] > 127;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* src = dib.data() + start + stride * (height > 0 ? rows - 1 - y : y);
        uint8_t* dst = page->rows.data() + size_t{page->bytesPerRow} * y;
        if (bits == 24) {
            for (int32_t x = 0; x < width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else if (bits == 8 && entries == 256) {
            for (int32_t x = 0; x < width; ++x)
                dst[x] = palette[4 * src[x]];
        } else {
            std::memcpy(dst, src, page->bytesPerRow);
            if (invert)
                for (uint32_t i = 0; i < page->bytesPerRow; ++i)
                    dst[i] = static_cast<uint8_t>(~dst[i]);
        }
    }
    error->clear();
    return true;
}

bool PageFromTiff(const std::string& path, MemoryPage* page, std::string* error) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    *error = "cannot read the transferred file " + path;
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    float xres = 0, yres = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
    if (width == 0 || height == 0 ||
        !((bits == 1 && samples == 1) || (bits == 8 && (samples == 1 || samples == 3))))
        return false;
    page->info = TW_IMAGEINFO{};
    page->info.ImageWidth = static_cast<TW_INT32>(width);
    page->info.ImageLength = static_cast<TW_INT32>(height);
    page->info.PixelType = bits == 1 ? TWPT_BW : samples == 1 ? TWPT_GRAY : TWPT_RGB;
    page->info.XResolution = qx::twain::ToFix32(xres);
    page->info.YResolution = qx::twain::ToFix32(yres);
    page->bytesPerRow = static_cast<uint32_t>(TIFFScanlineSize(tif.get()));
    page->rows.assign(size_t{page->bytesPerRow} * height, 0);
    const bool invert = samples == 1 && photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = page->rows.data() + size_t{page->bytesPerRow} * y;
        if (TIFFReadScanline(tif.get(), row, y, 0) < 0)
            return false;
        if (invert)
            for (uint32_t i = 0; i < page->bytesPerRow; ++i)
                row[i] = static_cast<uint8_t>(~row[i]);
    }
    error->clear();
    return true;
}

struct PageWriter::MultiFile {
    std::string path;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif{nullptr, TIFFClose};
};

PageWriter::PageWriter(std::string folder, OutputFormat format)
    : mFolder(std::move(folder)), mFormat(format) {}

PageWriter::~PageWriter() = default;

std::string PageWriter::Write(int n, const MemoryPage& page, std::string* error) {
    if (!Complete(page, error))
        return {};
    if (mFormat == OutputFormat::TiffMulti) {
        if (!mMulti) {
            mMulti = std::make_unique<MultiFile>();
            mMulti->path = mFolder + "/pages.tif";
            mMulti->tif.reset(TIFFOpen(mMulti->path.c_str(), "w"));
        }
        if (!mMulti->tif || !WriteTiffPage(mMulti->tif.get(), page, static_cast<uint16_t>(n - 1), 0)) {
            *error = "cannot write " + mMulti->path;
            return {};
        }
        return mMulti->path;
    }
    const std::string path = PagePath(mFolder, n, OutputExtension(mFormat));
    bool ok = false;
    if (mFormat == OutputFormat::Png) {
        ok = WritePng(path, page);
    } else if (mFormat == OutputFormat::Jpeg) {
        ok = WriteJpeg(path, page);
    } else {
        std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
        ok = tif && WriteTiffPage(tif.get(), page, 0, 1);
    }
    if (!ok) {
        *error = "cannot write " + path;
        return {};
    }
    return path;
}

bool PageWriter::Close(std::string* error) {
    if (mMulti && mMulti->tif) {
        mMulti->tif.reset();
    }
    (void)error;
    return true;
}

} // namespace twscan
