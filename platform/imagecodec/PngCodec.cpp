#include "imagecodec/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <new>

namespace qx::codec {

namespace {

constexpr double kInchesPerMetre = 1.0 / 0.0254;

void Append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}
void Flush(png_structp) {}
void Quiet(png_structp, png_const_charp) {}
void Fatal(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

png_uint_32 PerMetre(double dpi) {
    return dpi > 0 ? static_cast<png_uint_32>(std::lround(dpi * kInchesPerMetre)) : 0;
}

// Only plain values live across libpng's jump.
bool Compress(const PackedView& page, Bytes* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fatal, Quiet);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, page.width, page.height, static_cast<int>(page.BitsPerSample()),
                 page.bitsPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, PerMetre(page.xResolution), PerMetre(page.yResolution), PNG_RESOLUTION_METER);
    // Scanned pages are paper noise around long runs: the up filter with
    // run-length matching keeps the files within a few per cent of zlib's
    // default effort at a fraction of its time (an A4 colour page in about
    // half a second instead of several). Bilevel pages keep the defaults.
    if (page.BitsPerSample() == 8) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(png, Z_RLE);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < page.height; ++y)
        png_write_row(png, page.Row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<Bytes> EncodePng(const PackedView& page) {
    if (!Valid(page))
        return std::nullopt;
    Bytes out;
    if (!Compress(page, &out) || out.empty())
        return std::nullopt;
    return out;
}

} // namespace qx::codec
